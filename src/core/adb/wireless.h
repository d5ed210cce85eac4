#pragma once
// Wireless debugging and the adb server: thin wrappers that hand adb's reply
// to the page unchanged (a refused connection is a reply, not an error).
#include <cstdint>
#include <expected>
#include <string>

namespace kx {

struct AppState;

using AdbReply = std::expected<std::string, std::string>;

AdbReply adb_connect(AppState& state, const std::string& addr);
AdbReply adb_disconnect(AppState& state, const std::string& addr);
AdbReply adb_tcpip(AppState& state, const std::string& serial, std::uint16_t port);
AdbReply adb_pair(AppState& state, const std::string& addr, const std::string& code);
AdbReply adb_reconnect_offline(AppState& state);

// Stops and then starts the adb server: both replies, each trimmed, joined by
// one line feed. A failure of the first run skips the second.
AdbReply adb_kill_server(AppState& state);

}  // namespace kx
