#pragma once
// Wireless debugging and the adb server. adb reports most of its failures
// here as ordinary text on standard output with exit code 0 ("failed to
// connect to …", "bad port number …", "Failed: Wrong password …"), so every
// answer is judged before it reaches the page: a success is adb's reply
// unchanged, a failure is an error whose text says what failed, followed by
// adb's own line.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/adb/servers.h"
#include "core/json.h"
#include "platform/process.h"

namespace kx {

struct AppState;

using AdbReply = std::expected<std::string, std::string>;

// What an adb run was asked to do, which decides how its answer is read.
enum class WirelessStep { connect, disconnect, tcpip, pair, reconnect_offline, kill_server, start_server };

// The reply of a finished run as the page gets it: adb's text (standard
// output, else standard error, untrimmed) when the step succeeded, else the
// error.
AdbReply judge_reply(WirelessStep step, const platform::Captured& captured);

// Lead-ins of the errors, in the program's language (adb's own line follows each).

// The installed adb's release, from `adb version`: the "Version 34.0.5-…"
// line (adb 28 and later print one). `major` is its first number.
struct AdbVersion {
  std::optional<std::string> version;
  std::optional<int> major;
  // Pairing by code and by QR code arrived in adb 30.
  bool can_pair() const { return major && *major >= 30; }
};
AdbVersion parse_adb_version(std::string_view text);
// {"version":…,"major":…,"can_pair":…}, absent values null.
Json to_json(const AdbVersion& version);
std::expected<AdbVersion, std::string> adb_version(AppState& state);

// Each step with a device or an address goes to the given adb server: the
// local one by default; another machine's connects, pairs and restarts its
// own phones (the phone must be reachable from that machine).
AdbReply adb_connect(AppState& state, const std::string& addr, const AdbServer& server = {});
AdbReply adb_disconnect(AppState& state, const std::string& addr, const AdbServer& server = {});
// Refused, without running adb, for a device that is already wireless (Text::AlreadyWireless).
AdbReply adb_tcpip(AppState& state, const std::string& serial, std::uint16_t port, const AdbServer& server = {});
// Asks for adb's version first: an adb older than 30 does not know pairing.
AdbReply adb_pair(AppState& state, const std::string& addr, const std::string& code, const AdbServer& server = {});
AdbReply adb_reconnect_offline(AppState& state);

// Reconnects one network device: disconnect (whatever it answers), then
// connect; answers the connect's reply or its failure.
AdbReply adb_reconnect(AppState& state, const std::string& serial, const AdbServer& server = {});

// Stops and then starts the adb server: both replies, each trimmed, joined by
// one line feed; then the network devices that were attached before are
// connected again, one line each: "已重连 <serial>" or "未能重连 <serial>：<why>".
// A failure of the first run skips the rest.
AdbReply adb_kill_server(AppState& state);

}  // namespace kx
