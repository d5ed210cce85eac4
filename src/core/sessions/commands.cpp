// scrcpy sessions, the command preview and the listings.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/sessions/launch.h"
#include "core/sessions/preview.h"
#include "core/sessions/query.h"
#include "core/sessions/registry.h"

namespace kx {

void add_session_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "launch_scrcpy",
             .args = {{"serial", text()}, {"args", list(text())}, {"title", text()}},
             .result = record("Session")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(scrcpy_args, args.strings("args"));
              KX_TRY_ARG(title, args.string("title"));
              auto session = launch_scrcpy(state, std::move(serial), std::move(scrcpy_args), std::move(title));
              if (!session) return std::unexpected(session.error());
              return to_json(*session);
            });
  table.add({.name = "list_sessions", .kind = WorkKind::instant, .result = list(record("Session"))},
            [](const Args&, AppState& state) -> CommandResult {
              // The records were copied under the session lock; the JSON is built after.
              return to_json_array(list_sessions(state.sessions));
            });
  table.add({.name = "stop_session", .kind = WorkKind::instant, .args = {{"id", whole()}}, .result = none()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(id, args.u32("id"));
              if (auto stopped = stop_session(state.sessions, id); !stopped) return std::unexpected(stopped.error());
              return Json(nullptr);
            });
  table.add({.name = "clear_sessions", .kind = WorkKind::instant, .result = whole()},
            [](const Args&, AppState& state) -> CommandResult { return Json(clear_sessions(state.sessions)); });
  table.add({.name = "build_command",
             .kind = WorkKind::instant,
             .args = {{"serial", text()}, {"args", list(text())}},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(scrcpy_args, args.strings("args"));
              return Json(build_command(state, serial, scrcpy_args));
            });
  table.add({.name = "scrcpy_query",
             .kind = WorkKind::transfer,
             .args = {{"serial", text()}, {"query", text()}},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(query, args.string("query"));
              auto output = scrcpy_query(state, serial, query);
              if (!output) return std::unexpected(output.error());
              return Json(std::move(*output));
            });
}

}  // namespace kx
