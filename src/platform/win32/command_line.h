#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform {

// Appends one argument so that the C runtime's and CommandLineToArgvW's
// splitting give it back unchanged: quoted when empty or holding white space
// or a quote; inside quotes, backslashes are doubled only where a quote (or
// the closing quote) follows them, and each quote is escaped.
void append_quoted_argument(std::wstring& line, std::wstring_view arg);

// The whole command line: the program (always quoted: a path never holds a
// quote) and then every argument.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args);

}  // namespace kx::platform
