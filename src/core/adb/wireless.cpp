#include "core/adb/wireless.h"

#include <charconv>

#include "core/adb/device_parse.h"
#include "core/adb/device_tracker.h"
#include "core/adb/runner.h"
#include "core/app_state.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (const auto prefix : prefixes)
    if (text.starts_with(prefix)) return true;
  return false;
}

std::string with_reason(std::string_view lead, const platform::Captured& captured) {
  std::string reason = adb_reason(captured);
  if (reason.empty())
    reason = captured.exit_code != 0
                 ? platform::text(platform::Text::AdbExitCode, {{"code", std::to_string(captured.exit_code)}})
                 : platform::text(platform::Text::AdbNoAnswer);
  return std::string(lead) + "\n" + reason;
}

// A run that answered but said nothing a step can be read from.
bool says_error(const platform::Captured& captured) {
  const std::string reason = adb_reason(captured);
  return starts_with_any(reason, {"error:", "adb: ", "adb.exe: ", "failed", "Failed", "cannot", "* failed"});
}

AdbReply run_step(AppState& state, WirelessStep step, const std::vector<std::string>& args) {
  auto captured = run_adb_captured(state, args, AdbRun::connection);
  if (!captured) return std::unexpected(std::move(captured.error()));
  return judge_reply(step, *captured);
}

}  // namespace

AdbReply judge_reply(WirelessStep step, const platform::Captured& captured) {
  const std::string out = platform::utf8_lossy(captured.out);
  const std::string err = platform::utf8_lossy(captured.err);
  const std::string reply = adb_output_text(out, err);
  // adb's server answers host requests on standard output, one line.
  const std::string_view said = platform::trim(out);
  const bool exited_ok = captured.exit_code == 0;
  switch (step) {
    case WirelessStep::connect:
      // The only successes adb has: "connected to X" and "already connected
      // to X". Everything else it prints with exit code 0 is a failure:
      // "failed to connect to …", "no host in …", "bad port number …",
      // "failed to resolve host: …", Windows' "cannot connect to …".
      if (exited_ok && starts_with_any(said, {"connected to ", "already connected to "})) return reply;
      if (said.starts_with("failed to authenticate to "))
        return std::unexpected(with_reason(platform::text(platform::Text::ConnectNeedsApproval), captured));
      return std::unexpected(with_reason(platform::text(platform::Text::ConnectFailed), captured));
    case WirelessStep::disconnect:
      if (exited_ok && said.starts_with("disconnected")) return reply;
      return std::unexpected(with_reason(platform::text(platform::Text::DisconnectFailed), captured));
    case WirelessStep::tcpip:
      // adbd answers "restarting in TCP mode port: 5555"; silence with exit 0
      // is taken as done too (the device dropped the link at once).
      if (exited_ok && (said.starts_with("restarting in TCP mode") || platform::is_blank(reply))) return reply;
      return std::unexpected(with_reason(platform::text(platform::Text::TcpipFailed), captured));
    case WirelessStep::pair:
      if (exited_ok && said.find("Successfully paired to ") != std::string_view::npos) return reply;
      if ((out + err).find("unknown command pair") != std::string::npos)
        return std::unexpected(with_reason(platform::text(platform::Text::PairTooOld), captured));
      // adb 30-34: "Failed: Wrong password or connection was dropped." (exit
      // 0); newer: "error: protocol fault (couldn't read status message):
      // Success" (exit 1).
      if ((out + err).find("Wrong password") != std::string::npos ||
          (out + err).find("protocol fault (couldn't read status message)") != std::string::npos)
        return std::unexpected(with_reason(platform::text(platform::Text::PairWrongCode), captured));
      return std::unexpected(with_reason(platform::text(platform::Text::PairFailed), captured));
    case WirelessStep::reconnect_offline:
      if (exited_ok && !says_error(captured)) return reply;
      return std::unexpected(with_reason(platform::text(platform::Text::ReconnectOfflineFailed), captured));
    case WirelessStep::kill_server:
      // "cannot connect to daemon at tcp:5037: Connection refused" (exit 0):
      // there was no server to stop, which is what was wanted.
      if (exited_ok) return reply;
      return std::unexpected(with_reason(platform::text(platform::Text::KillServerFailed), captured));
    case WirelessStep::start_server:
      if (exited_ok && err.find("* failed to start daemon") == std::string::npos && !says_error(captured)) return reply;
      return std::unexpected(with_reason(platform::text(platform::Text::StartServerFailed), captured));
  }
  return std::unexpected(with_reason(platform::text(platform::Text::AdbFailed), captured));
}

AdbVersion parse_adb_version(std::string_view text) {
  AdbVersion version;
  for (const auto raw : platform::split_lines(text)) {
    const auto line = platform::trim(raw);
    if (!line.starts_with("Version ")) continue;
    const auto value = platform::trim(line.substr(8));
    if (value.empty()) continue;
    version.version = std::string(value);
    int major = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), major);
    if (error == std::errc() && end != value.data()) version.major = major;
    break;
  }
  return version;
}

Json to_json(const AdbVersion& version) {
  Json record = Json::object();
  record["version"] = version.version ? Json(*version.version) : Json(nullptr);
  record["major"] = version.major ? Json(*version.major) : Json(nullptr);
  record["can_pair"] = version.can_pair();
  return record;
}

std::expected<AdbVersion, std::string> adb_version(AppState& state) {
  auto captured = run_adb_captured(state, {"version"}, AdbRun::listing);
  if (!captured) return std::unexpected(std::move(captured.error()));
  if (captured->exit_code != 0)
    return std::unexpected(with_reason(platform::text(platform::Text::AdbVersionFailed), *captured));
  return parse_adb_version(platform::utf8_lossy(captured->out));
}

AdbReply adb_connect(AppState& state, const std::string& addr, const AdbServer& server) {
  return run_step(state, WirelessStep::connect, with_server(server, {"connect", addr}));
}

AdbReply adb_disconnect(AppState& state, const std::string& addr, const AdbServer& server) {
  return run_step(state, WirelessStep::disconnect, with_server(server, {"disconnect", addr}));
}

AdbReply adb_tcpip(AppState& state, const std::string& serial, std::uint16_t port, const AdbServer& server) {
  // adbd restarts to listen on the network, which drops the very link a
  // wireless device is reached through, while adb still prints success.
  if (is_wireless_serial(serial))
    return std::unexpected(std::string(platform::text(platform::Text::AlreadyWireless)) + ": " + serial);
  return run_step(state, WirelessStep::tcpip, with_server(server, {"-s", serial, "tcpip", std::to_string(port)}));
}

AdbReply adb_pair(AppState& state, const std::string& addr, const std::string& code, const AdbServer& server) {
  auto version = adb_version(state);
  if (!version) return std::unexpected(std::move(version.error()));
  if (!version->can_pair())
    return std::unexpected(std::string(platform::text(platform::Text::PairTooOld)) + "\n" + "adb " +
                           version->version.value_or(platform::text(platform::Text::VersionUnknown)));
  return run_step(state, WirelessStep::pair, with_server(server, {"pair", addr, code}));
}

AdbReply adb_reconnect_offline(AppState& state) {
  return run_step(state, WirelessStep::reconnect_offline, {"reconnect", "offline"});
}

AdbReply adb_reconnect(AppState& state, const std::string& serial, const AdbServer& server) {
  // "already connected to X" is what a bare connect answers for a device
  // that is listed, however dead its link: drop it first. A device adb no
  // longer knows ("error: no such device") is simply connected.
  if (auto dropped = run_adb_captured(state, with_server(server, {"disconnect", serial}), AdbRun::connection); !dropped)
    return std::unexpected(std::move(dropped.error()));
  return run_step(state, WirelessStep::connect, with_server(server, {"connect", serial}));
}

AdbReply adb_kill_server(AppState& state) {
  // The network devices attached now: a restarted server has forgotten them.
  // A listing that fails is no reason not to restart (the server may be what
  // is broken); phones adb connected by itself (mDNS names) it finds again.
  std::vector<std::string> attached;
  if (auto listed = run_adb_captured(state, {"devices", "-l"}, AdbRun::listing)) {
    for (const auto& device : parse_device_list(platform::utf8_lossy(listed->out)))
      if (device.serial.find(':') != std::string::npos) attached.push_back(device.serial);
  }
  AdbReply stopped;
  AdbReply started;
  {
    // The live list's adb would start a server of its own the moment this
    // one is gone, and this start would then fail: it waits for the restart.
    const DeviceTracker::Hold hold(state.tracker, AdbServer{});
    stopped = run_step(state, WirelessStep::kill_server, {"kill-server"});
    if (!stopped) return stopped;
    started = run_step(state, WirelessStep::start_server, {"start-server"});
    // Any other adb client (the user's own in a terminal, or a click in
    // Kestrix) that runs between the stop and this start starts a server of
    // its own; ours then finds the port taken and says it failed to start.
    // A server runs all the same, which is what a restart is for: asking
    // once more finds it (and fails as before when none could start).
    if (!started) started = run_step(state, WirelessStep::start_server, {"start-server"});
    if (!started) return started;
  }
  std::string text = std::string(platform::trim(*stopped)) + "\n" + std::string(platform::trim(*started));
  for (const auto& serial : attached) {
    auto again = adb_connect(state, serial);
    text += '\n';
    if (again) {
      text += platform::text(platform::Text::Reconnected, {{"serial", serial}});
    } else {
      // The error's last line is adb's own words.
      const auto& why = again.error();
      text += platform::text(platform::Text::NotReconnected,
                             {{"serial", serial}, {"why", why.substr(why.rfind('\n') + 1)}});
    }
  }
  return text;
}

}  // namespace kx
