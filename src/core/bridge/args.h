#pragma once
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Decoders for command arguments. Each reads one key of the call's argument
// object; the error names the command and the key, and says what was wrong.
class Args {
 public:
  Args(std::string_view command, const nlohmann::json& object) : command_(command), object_(object) {}

  std::expected<std::string, std::string> string(std::string_view key) const;
  // A text that may be left out: absent or null means none.
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> strings(std::string_view key) const;
  // A list of texts that may be left out: absent or null means none.
  std::expected<std::optional<std::vector<std::string>>, std::string> optional_strings(std::string_view key) const;
  std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
  // A TCP port: absent or null means the default.
  std::expected<std::uint16_t, std::string> port(std::string_view key, std::uint16_t fallback) const;

  std::string error(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string_view command_;
  const nlohmann::json& object_;
};

}  // namespace kx
