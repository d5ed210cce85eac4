#include "platform/win32/command_line.h"

#include "platform/command_text.h"

namespace kx::platform {

void append_quoted_argument(std::wstring& line, std::wstring_view arg) {
  append_windows_quoted(line, arg);
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
  std::wstring line = L"\"";
  line += program;
  line += L'"';
  for (const auto& arg : args) {
    line += L' ';
    append_quoted_argument(line, arg);
  }
  return line;
}

}  // namespace kx::platform
