#include "core/adb/wireless.h"

#include "core/adb/runner.h"
#include "platform/text.h"

namespace kx {

AdbReply adb_connect(AppState& state, const std::string& addr) {
  return run_adb(state, {"connect", addr}, AdbRun::connection);
}

AdbReply adb_disconnect(AppState& state, const std::string& addr) {
  return run_adb(state, {"disconnect", addr}, AdbRun::connection);
}

AdbReply adb_tcpip(AppState& state, const std::string& serial, std::uint16_t port) {
  return run_adb(state, {"-s", serial, "tcpip", std::to_string(port)}, AdbRun::connection);
}

AdbReply adb_pair(AppState& state, const std::string& addr, const std::string& code) {
  return run_adb(state, {"pair", addr, code}, AdbRun::connection);
}

AdbReply adb_reconnect_offline(AppState& state) {
  return run_adb(state, {"reconnect", "offline"}, AdbRun::connection);
}

AdbReply adb_kill_server(AppState& state) {
  auto stopped = run_adb(state, {"kill-server"}, AdbRun::connection);
  if (!stopped) return stopped;
  auto started = run_adb(state, {"start-server"}, AdbRun::connection);
  if (!started) return started;
  return std::string(platform::trim(*stopped)) + "\n" + std::string(platform::trim(*started));
}

}  // namespace kx
