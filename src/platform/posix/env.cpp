#include "platform/env.h"

#include <cstdlib>

#include "platform/error.h"
#include "platform/text.h"

namespace kx::platform {
namespace {

bool usable_name(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos && !contains_nul(name);
}

}  // namespace

std::optional<std::string> env_var(const std::string& name) {
  if (!usable_name(name)) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::expected<void, std::string> set_env_var(const std::string& name, const std::string& value) {
  // Checked here: setenv would take the text only up to the NUL.
  if (contains_nul(name) || contains_nul(value)) return std::unexpected(std::string(kNulInArgument));
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return std::unexpected(last_system_error_text());
  return {};
}

std::expected<void, std::string> unset_env_var(const std::string& name) {
  if (contains_nul(name)) return std::unexpected(std::string(kNulInArgument));
  if (::unsetenv(name.c_str()) != 0) return std::unexpected(last_system_error_text());
  return {};
}

}  // namespace kx::platform
