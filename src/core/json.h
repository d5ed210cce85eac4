#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kx {

// Records keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

// Compact JSON text with non-ASCII characters written as raw UTF-8.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kx
