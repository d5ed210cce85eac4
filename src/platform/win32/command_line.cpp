#include "platform/win32/command_line.h"

namespace kx::platform {

void append_quoted_argument(std::wstring& line, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote escape it (and each other); elsewhere they
    // stand for themselves.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Before the closing quote they must not escape it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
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
