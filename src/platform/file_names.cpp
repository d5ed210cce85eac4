#include "platform/file_names.h"

namespace kx::platform {

std::string replace_forbidden(std::string_view text, const FileNameRule& rule, char replacement) {
  std::string out(text);
  for (auto& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 sequences are all >= 0x80, so they are never
    // taken for one of these ASCII characters.
    if (rule.forbidden.find(c) != std::string_view::npos || (rule.refuses_control_characters && byte < 0x20))
      c = replacement;
  }
  return out;
}

}  // namespace kx::platform
