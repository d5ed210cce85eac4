#pragma once
// The adb servers Kestrix talks to: the local one, and others the user added
// by HOST:PORT (a machine of a test lab that holds phones). adb itself
// reaches them (`adb -H HOST -P PORT`); Kestrix opens no port of its own.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct AdbServer {
  // Empty for the local server, which adb finds as it always does (its
  // default port, or ANDROID_ADB_SERVER_PORT).
  std::string host;
  std::uint16_t port = 0;

  bool local() const { return host.empty(); }
  // "" for the local server; "HOST:PORT" else, an IPv6 address in brackets.
  std::string text() const;
  bool operator==(const AdbServer&) const = default;
};

// "HOST:PORT": a host name, an IPv4 address or a bracketed IPv6 address, and
// a port from 1 to 65535. The empty text is the local server. The error says
// what is wrong, in the user's words.
std::expected<AdbServer, std::string> parse_server(std::string_view text);

// adb's options that send a run to the server: none for the local one.
std::vector<std::string> server_args(const AdbServer& server);

// The arguments with the server's options in front.
std::vector<std::string> with_server(const AdbServer& server, std::vector<std::string> args);

}  // namespace kx
