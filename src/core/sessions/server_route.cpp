/*
 * Turns an adb server into the environment and arguments scrcpy needs to reach it. Both functions
 * give nothing for the local server; for a remote one, session_route starts from server_env and
 * looks the host up only when no argument names a tunnel host.
 */
#include "core/sessions/server_route.h"

#include <algorithm>

#include "platform/net.h"
#include "platform/texts.h"

namespace kx {

EnvVars server_env(const AdbServer& server) {
  if (server.local()) return {};
  // adb reads "tcp:HOST:PORT" with an IPv6 address in brackets, as text() writes it.
  return {{"ADB_SERVER_SOCKET", "tcp:" + server.text()}};
}

std::expected<ServerRoute, std::string> session_route(const AdbServer& server, const std::vector<std::string>& args) {
  ServerRoute route{.env = server_env(server), .args = {}};
  if (server.local()) return route;
  // Both spellings count: "--tunnel-host" with its value in the next argument, and
  // "--tunnel-host=HOST" in one.
  const bool own_tunnel = std::ranges::any_of(
      args, [](const std::string& arg) { return arg == "--tunnel-host" || arg.starts_with("--tunnel-host="); });
  if (own_tunnel) return route;
  if (server.host.find(':') != std::string::npos)
    return std::unexpected(platform::text(platform::Text::TunnelNeedsIpv4, {{"server", server.text()}}));
  auto address = platform::ipv4_address_of(server.host);
  if (!address)
    return std::unexpected(
        platform::text(platform::Text::HostNotResolved, {{"host", server.host}, {"error", address.error()}}));
  route.args.push_back("--tunnel-host=" + *address);
  return route;
}

}  // namespace kx
