/*
 * Cuts a byte stream into length-prefixed updates. Bytes collect in pending_ until a whole frame
 * is there; a length that is not hexadecimal sets broken_, after which feed ignores its input.
 */
#include "core/adb/track_frames.h"

namespace kx {
namespace {

std::optional<std::size_t> hex_length(std::string_view digits) {
  std::size_t value = 0;
  for (const char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<std::size_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<std::size_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<std::size_t>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<std::string> TrackFrames::feed(std::string_view bytes) {
  std::vector<std::string> updates;
  if (broken_) return updates;
  pending_ += bytes;
  std::size_t at = 0;
  while (pending_.size() - at >= 4) {
    const auto length = hex_length(std::string_view(pending_).substr(at, 4));
    if (!length) {
      broken_ = true;
      break;
    }
    // An incomplete frame stays in pending_ with its four digits, so the next call reads the
    // length again: "000cabc" waits for nine more bytes.
    if (pending_.size() - at - 4 < *length) break;
    updates.push_back(pending_.substr(at + 4, *length));
    at += 4 + *length;
  }
  pending_.erase(0, at);
  return updates;
}

}  // namespace kx
