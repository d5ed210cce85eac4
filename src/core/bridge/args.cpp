/*
 * Decodes a command's arguments one key at a time. Each decoder looks its key up through find,
 * checks the JSON type without converting between types, and returns the value or the text built
 * by error. The plain decoders fail on an absent key; the optional ones and port take absence and
 * null alike.
 */
#include "core/bridge/args.h"

namespace kx {

std::string Args::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

// Null means that the key is absent or that the arguments are no object. A key holding JSON null
// gives a valid pointer, so callers test is_null themselves. The pointer refers into object_, so
// it must not outlive it.
const nlohmann::json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::unexpected(error(key, "missing required key"));
  if (!v->is_string()) return std::unexpected(error(key, "expected a string"));
  return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Args::optional_string(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) return std::unexpected(error(key, "expected a string"));
  return v->get<std::string>();
}

std::expected<std::vector<std::string>, std::string> Args::strings(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::unexpected(error(key, "missing required key"));
  if (!v->is_array()) return std::unexpected(error(key, "expected an array of strings"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& element : *v) {
    if (!element.is_string()) return std::unexpected(error(key, "expected an array of strings"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::expected<std::optional<std::vector<std::string>>, std::string> Args::optional_strings(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  // The key is known to be present here, so strings can only fail on the type of the value or of
  // an element.
  return strings(key);
}

std::expected<std::uint32_t, std::string> Args::u32(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::unexpected(error(key, "missing required key"));
  // Only integers written without fraction or exponent parse as integer types.
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
  } else if (v->is_number_integer()) {
    // Parsed text gets here only with a negative number such as -1, which is refused; a value
    // built in C++ from a signed integer may be in range and passes.
    const auto n = v->get<std::int64_t>();
    if (n >= 0 && n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(n);
  }
  return std::unexpected(error(key, "expected an integer from 0 to 4294967295"));
}

std::expected<std::uint16_t, std::string> Args::port(std::string_view key, std::uint16_t fallback) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return fallback;
  // Only integers written without fraction or exponent parse as integer types.
  if (v->is_number_integer()) {
    // The range is checked at 64 bits, before the cast: 65536 narrowed first would become 0 and
    // pass as a port.
    const bool in_range = v->is_number_unsigned() ? v->get<std::uint64_t>() <= 65535
                                                  : v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 65535;
    if (in_range) return static_cast<std::uint16_t>(v->get<std::uint64_t>());
  }
  return std::unexpected(error(key, "expected a port from 0 to 65535"));
}

}  // namespace kx
