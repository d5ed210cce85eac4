#include "platform/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/error.h"
#include "platform/text.h"

namespace kx::platform {

std::expected<std::string, std::string> ipv4_address_of(const std::string& host) {
  if (contains_nul(host)) return std::unexpected(std::string(kNulInArgument));
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0)
    return std::unexpected(rc == EAI_SYSTEM ? last_system_error_text() : std::string(::gai_strerror(rc)));
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool written = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  if (!written) return std::unexpected(last_system_error_text());
  return std::string(text);
}

}  // namespace kx::platform
