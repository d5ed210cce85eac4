#pragma once
#include <optional>
#include <string>

namespace kx::platform {

// The variable's value when it is set and valid UTF-8 text; nullopt otherwise.
std::optional<std::string> env_var(const std::string& name);

void set_env_var(const std::string& name, const std::string& value);
void unset_env_var(const std::string& name);

}  // namespace kx::platform
