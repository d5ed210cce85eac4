#include "platform/file_names.h"

#include <charconv>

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

std::optional<std::uint32_t> temp_file_writer(std::string_view rest, std::uint32_t largest_pid) {
  const auto dash = rest.find('-');
  const auto pid_text = rest.substr(0, dash);
  if (dash != std::string_view::npos) {
    const auto n_text = rest.substr(dash + 1);
    if (n_text.empty() || n_text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  }
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (ec != std::errc() || end != pid_text.data() + pid_text.size() || pid == 0 || pid > largest_pid)
    return std::nullopt;
  return pid;
}

}  // namespace kx::platform
