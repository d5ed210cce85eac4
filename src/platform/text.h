#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform {

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// UTF-8 to UTF-16 (the text of Windows interfaces) and back. Neither fails:
// invalid UTF-8 and unpaired surrogates become U+FFFD.
std::u16string utf16_from_utf8(std::string_view bytes);
std::string utf8_from_utf16(std::u16string_view units);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim(std::string_view text);

// True when the text is empty after trimming.
inline bool is_blank(std::string_view text) {
  return trim(text).empty();
}

// True when the text holds a NUL byte. Such text cannot cross into the
// system's C interfaces (they would see only the part before the NUL), so
// every path and argument holding one is refused with kNulInArgument.
inline bool contains_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Splits at line feeds, dropping one carriage return before each line feed;
// a final piece without a line feed still counts, an empty final piece does not.
std::vector<std::string_view> split_lines(std::string_view text);

// Splits at runs of Unicode white space; no empty tokens.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace kx::platform
