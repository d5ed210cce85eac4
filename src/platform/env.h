#pragma once
#include <expected>
#include <optional>
#include <string>

namespace kx::platform {

// The variable's value when it is set and valid UTF-8 text; nullopt otherwise
// (also for a name that no variable can have: empty, or holding '=' or NUL).
std::optional<std::string> env_var(const std::string& name);

// The error is kNulInArgument for a NUL in the name or value, else the system
// error text.
std::expected<void, std::string> set_env_var(const std::string& name, const std::string& value);
std::expected<void, std::string> unset_env_var(const std::string& name);

}  // namespace kx::platform
