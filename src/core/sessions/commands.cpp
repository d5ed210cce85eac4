// scrcpy sessions, the command preview and the listings.
#include "core/adb/server_arg.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/sessions/launch.h"
#include "core/sessions/preview.h"
#include "core/sessions/query.h"
#include "core/sessions/registry.h"
#include "core/sessions/server_route.h"

namespace kx {

void add_session_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "launch_scrcpy",
             .args = {{"serial", text()}, {"args", list(text())}, {"title", text()}, server_field()},
             .result = record("Session")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(scrcpy_args, args.strings("args"));
              KX_TRY_ARG(title, args.string("title"));
              KX_TRY_ARG(server, server_arg(args));
              auto session = launch_scrcpy(state, std::move(serial), std::move(scrcpy_args), std::move(title), server);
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
             .args = {{"serial", text()}, {"args", list(text())}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(scrcpy_args, args.strings("args"));
              KX_TRY_ARG(server, server_arg(args));
              return Json(build_command(state, serial, scrcpy_args, server));
            });
  // What a session to a phone of this server adds to scrcpy's run: the
  // variables and the tunnel arguments (before the page's own), for the
  // page's preview of the command.
  table.add({.name = "session_route",
             .kind = WorkKind::connection,
             .args = {{"server", text()}, optional("args", or_null(list(text())))},
             .result = record("SessionRoute")},
            [](const Args& args, AppState&) -> CommandResult {
              // Both are read before the address is judged: the arguments in order.
              KX_TRY_ARG(server_text, args.string("server"));
              KX_TRY_ARG(scrcpy_args, args.optional_strings("args"));
              auto server = parse_server(server_text);
              if (!server) return std::unexpected(args.error("server", server.error()));
              auto route = session_route(*server, scrcpy_args.value_or(std::vector<std::string>{}));
              if (!route) return std::unexpected(std::move(route.error()));
              Json env = Json::array();
              for (const auto& [name, value] : route->env) {
                Json variable = Json::object();
                variable["name"] = name;
                variable["value"] = value;
                env.push_back(std::move(variable));
              }
              Json result = Json::object();
              result["env"] = std::move(env);
              result["args"] = route->args;
              return result;
            });
  table.add({.name = "scrcpy_query",
             .kind = WorkKind::transfer,
             .args = {{"serial", text()}, {"query", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(query, args.string("query"));
              KX_TRY_ARG(server, server_arg(args));
              auto output = scrcpy_query(state, serial, query, server);
              if (!output) return std::unexpected(output.error());
              return Json(std::move(*output));
            });
}

}  // namespace kx
