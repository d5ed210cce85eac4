#pragma once
// Reading the JSON text of one call, from the page or from a `serve` line,
// safely whatever it holds.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kx {

// No command needs more than a few levels ({"args":{"serials":["a"]}}); a
// fixed bound keeps every later step (copying, writing, freeing the value) from
// recursing without end on hostile input.
inline constexpr int kMaxJsonNesting = 64;

// A call text that cannot be taken as it is. `message` holds what could still
// be read of it (so that the call can be answered under its own id), or null.
struct RefusedRequest {
  nlohmann::json message;
  std::string error;
};

// Parses one call. Refused, with `prefix` ("invalid call", "invalid request")
// starting the error text:
//  - text that is not JSON: "<prefix>: not a JSON object", nothing readable;
//  - nesting deeper than kMaxJsonNesting: the shallow part stays readable;
//  - a string holding a lone UTF-16 surrogate escape (JSON text a browser's
//    JSON.stringify writes for a broken string): readable with U+FFFD in its
//    place; when it lies inside an argument, the error is the argument error
//    of that command and key.
std::expected<nlohmann::json, RefusedRequest> parse_request(std::string_view text, std::string_view prefix);

}  // namespace kx
