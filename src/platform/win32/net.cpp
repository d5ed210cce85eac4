#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace kx::platform {

std::expected<std::string, std::string> ipv4_address_of(const std::string& host) {
  if (contains_nul(host)) return std::unexpected(std::string(kNulInArgument));
  // The resolver is part of Windows Sockets, which each process starts once.
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return std::unexpected(system_error_text(started));
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  if (const int rc = ::GetAddrInfoW(wide(host).c_str(), nullptr, &hints, &found); rc != 0)
    return std::unexpected(system_error_text(rc));
  wchar_t text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool written = ::InetNtopW(AF_INET, &address->sin_addr, text, INET_ADDRSTRLEN) != nullptr;
  ::FreeAddrInfoW(found);
  if (!written) return std::unexpected(system_error_text(::WSAGetLastError()));
  return narrow(text);
}

}  // namespace kx::platform
