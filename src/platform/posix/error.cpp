#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace kx::platform {

std::string system_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() {
  return system_error_text(errno);
}

}  // namespace kx::platform
