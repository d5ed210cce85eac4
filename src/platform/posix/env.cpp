#include "platform/env.h"

#include <cstdlib>

#include "platform/text.h"

namespace kx::platform {

std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

void set_env_var(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env_var(const std::string& name) {
  ::unsetenv(name.c_str());
}

}  // namespace kx::platform
