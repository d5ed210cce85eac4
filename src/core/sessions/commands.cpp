// scrcpy sessions, the command preview and the listings.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/not_available.h"

namespace kx {

void add_session_commands(CommandTable& table) {
  // Arguments are decoded exactly as the finished commands will decode them,
  // so a malformed call is rejected the same way today.
  table.add("launch_scrcpy", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(scrcpy_args, args.strings("args"));
    KX_TRY_ARG(title, args.string("title"));
    return std::unexpected(not_available("launch_scrcpy"));
  });
  table.add("list_sessions", [](const Args&, AppState&) -> CommandResult { return Json::array(); });
  table.add("stop_session", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(id, args.u32("id"));
    return std::unexpected(std::string("会话不存在"));
  });
  table.add("clear_sessions", [](const Args&, AppState&) -> CommandResult { return Json(0); });
  table.add("build_command", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(scrcpy_args, args.strings("args"));
    return std::unexpected(not_available("build_command"));
  });
  table.add("scrcpy_query", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(query, args.string("query"));
    return std::unexpected(not_available("scrcpy_query"));
  });
}

}  // namespace kx
