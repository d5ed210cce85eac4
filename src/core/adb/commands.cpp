// Device commands over adb.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/not_available.h"

namespace kx {

void add_adb_commands(CommandTable& table) {
  // Arguments are decoded exactly as the finished commands will decode them,
  // so a malformed call is rejected the same way today.
  table.add("list_devices", [](const Args&, AppState&) -> CommandResult {
    return std::unexpected(not_available("list_devices"));
  });
  table.add("device_info", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    return std::unexpected(not_available("device_info"));
  });
  table.add("adb_connect", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    return std::unexpected(not_available("adb_connect"));
  });
  table.add("adb_disconnect", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    return std::unexpected(not_available("adb_disconnect"));
  });
  table.add("adb_tcpip", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(port, args.port("port", 5555));
    return std::unexpected(not_available("adb_tcpip"));
  });
  table.add("adb_pair", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    KX_TRY_ARG(code, args.string("code"));
    return std::unexpected(not_available("adb_pair"));
  });
  table.add("adb_reconnect_offline", [](const Args&, AppState&) -> CommandResult {
    return std::unexpected(not_available("adb_reconnect_offline"));
  });
  table.add("adb_kill_server", [](const Args&, AppState&) -> CommandResult {
    return std::unexpected(not_available("adb_kill_server"));
  });
  table.add("adb_batch", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serials, args.strings("serials"));
    KX_TRY_ARG(adb_args, args.strings("args"));
    return std::unexpected(not_available("adb_batch"));
  });
  table.add("install_apk", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serials, args.strings("serials"));
    KX_TRY_ARG(path, args.string("path"));
    return std::unexpected(not_available("install_apk"));
  });
  table.add("take_screenshot", [](const Args& args, AppState&) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(out_dir, args.string("outDir"));
    return std::unexpected(not_available("take_screenshot"));
  });
}

}  // namespace kx
