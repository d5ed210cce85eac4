#pragma once
#include <expected>
#include <string>

namespace kx::platform {

// The first IPv4 address the system's resolver gives for a host name (an
// IPv4 address answers itself), as dotted text. The error is the resolver's
// reason. Nothing here opens a connection.
std::expected<std::string, std::string> ipv4_address_of(const std::string& host);

}  // namespace kx::platform
