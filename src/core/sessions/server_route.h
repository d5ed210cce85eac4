#pragma once
// How scrcpy reaches a phone held by another machine's adb server. scrcpy
// runs adb itself, and that adb finds the server through ADB_SERVER_SOCKET
// ("tcp:HOST:PORT"). The tunnel to scrcpy's own server on the phone is then
// an `adb forward` that the remote adb server opens on its own machine, so
// scrcpy must connect there and not to this computer: --tunnel-host names
// that machine (scrcpy takes only an IPv4 address there, and the option
// makes it use a forward instead of its default reverse tunnel).
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/adb/servers.h"

namespace kx {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

struct ServerRoute {
  // Set for scrcpy alone: none for the local server.
  EnvVars env;
  // scrcpy's arguments for the tunnel, before the page's own.
  std::vector<std::string> args;
};

// ADB_SERVER_SOCKET for a remote server; nothing for the local one. Enough
// for a run that opens no tunnel (scrcpy's listings).
EnvVars server_env(const AdbServer& server);

// The route of a session. The tunnel host is the server's IPv4 address, or
// the first one its name resolves to; arguments that already name a tunnel
// host (the user's own, such as an SSH tunnel's) are left to name it.
// Errors: Text::TunnelNeedsIpv4 for a server given by an IPv6 address,
// Text::HostNotResolved when its name does not resolve to an IPv4 address.
std::expected<ServerRoute, std::string> session_route(const AdbServer& server, const std::vector<std::string>& args);

}  // namespace kx
