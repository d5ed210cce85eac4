#pragma once
#include <string>

namespace kx::platform {

// The operating system's message for an error code, followed by " (os error N)".
std::string system_error_text(int code);

// system_error_text for the calling thread's last error (errno / GetLastError).
std::string last_system_error_text();

// Error text used when an argument cannot be handed to a child process.
inline constexpr const char* kNulInArgument = "nul byte found in provided data";

}  // namespace kx::platform
