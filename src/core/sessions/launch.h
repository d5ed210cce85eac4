#pragma once
#include <expected>
#include <string>
#include <vector>

#include "core/adb/servers.h"
#include "core/bridge/records.h"

namespace kx {

struct AppState;

// scrcpy's arguments for a session: "-s" and the serial (only when the serial
// is not empty), then the page's arguments unchanged. Never a title.
std::vector<std::string> session_arguments(const std::string& serial, const std::vector<std::string>& args);

// Whether scrcpy runs these arguments without a mirror window (--no-window):
// a recording or sound-only session the user cannot see on the screen.
bool runs_without_window(const std::vector<std::string>& args);

// Starts scrcpy in its folder, registers the session under a new id and
// hands its output and its end to the I/O thread; the session record, if
// the registry keeps one, is rewritten. A phone of a remote adb server is
// reached by its route (see server_route.h): its variables, then its tunnel
// arguments before the page's; the session keeps the page's arguments and
// the server. A launch that fails before the process runs takes no id.
// Errors: the missing-folder notice, "未找到 scrcpy", the route's error,
// "启动失败: " + the system error text.
std::expected<Session, std::string> launch_scrcpy(AppState& state, std::string serial, std::vector<std::string> args,
                                                  std::string title, const AdbServer& server = {});

}  // namespace kx
