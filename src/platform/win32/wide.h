#pragma once
// UTF-8 ⇄ UTF-16 for the wide-character Windows interfaces (wchar_t is
// UTF-16 there).
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kx::platform {

inline std::wstring wide(std::string_view utf8) {
  const std::u16string units = utf16_from_utf8(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view units) {
  return utf8_from_utf16(std::u16string(units.begin(), units.end()));
}

}  // namespace kx::platform

#include <filesystem>

namespace kx::platform {

// A path holding a NUL cannot reach the system whole: it would see only the
// part before it.
inline bool has_nul(const std::filesystem::path& p) {
  return p.native().find(L'\0') != std::wstring::npos;
}

}  // namespace kx::platform
