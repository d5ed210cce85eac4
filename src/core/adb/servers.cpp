#include "core/adb/servers.h"

#include <algorithm>

#include "platform/texts.h"

namespace kx {
namespace {

bool is_host_name(std::string_view host) {
  // Labels of letters, digits and '-', joined by dots (RFC 1123); an IPv4
  // address is one such name too, and adb resolves both alike.
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-') return false;
      label = 0;
      continue;
    }
    const char c = host[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    ++label;
  }
  return true;
}

bool is_ipv6(std::string_view address) {
  // Hex groups and colons, at least two colons, at most one "::"; an
  // embedded IPv4 tail is allowed. The system's own parser has the last word
  // when adb connects; this only keeps words that are no address out.
  if (address.size() < 2 || std::ranges::count(address, ':') < 2) return false;
  if (address.find(":::") != std::string_view::npos) return false;
  const auto first = address.find("::");
  if (first != std::string_view::npos && address.find("::", first + 1) != std::string_view::npos) return false;
  return std::ranges::all_of(address, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
  });
}

}  // namespace

std::string AdbServer::text() const {
  if (local()) return {};
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::expected<AdbServer, std::string> parse_server(std::string_view text) {
  if (text.empty()) return AdbServer{};
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return std::unexpected(std::string(platform::text(platform::Text::ServerNeedsPort)));
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 ||
      !std::ranges::all_of(port_text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected(platform::text(platform::Text::PortOutOfRange, {{"port", std::string(port_text)}}));
  const int port = std::stoi(std::string(port_text));
  if (port < 1 || port > 65535)
    return std::unexpected(platform::text(platform::Text::PortOutOfRange, {{"port", std::string(port_text)}}));
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
    if (!is_ipv6(host)) return std::unexpected(platform::text(platform::Text::BadIpv6, {{"host", std::string(host)}}));
  } else if (host.find(':') != std::string_view::npos) {
    return std::unexpected(std::string(platform::text(platform::Text::Ipv6NeedsBrackets)));
  } else if (!is_host_name(host)) {
    return std::unexpected(platform::text(platform::Text::BadHostName, {{"host", std::string(host)}}));
  }
  return AdbServer{std::string(host), static_cast<std::uint16_t>(port)};
}

std::vector<std::string> server_args(const AdbServer& server) {
  if (server.local()) return {};
  // adb joins host and port into "tcp:HOST:PORT", which holds an IPv6
  // address only in brackets.
  const bool v6 = server.host.find(':') != std::string::npos;
  return {"-H", v6 ? "[" + server.host + "]" : server.host, "-P", std::to_string(server.port)};
}

std::vector<std::string> with_server(const AdbServer& server, std::vector<std::string> args) {
  auto front = server_args(server);
  args.insert(args.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
  return args;
}

}  // namespace kx
