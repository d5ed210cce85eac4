#pragma once
// How one argument is written so that a system's shell gives it back
// unchanged: the rules of a POSIX shell and of the Windows command line
// (what the C runtime and CommandLineToArgvW split). Both are here, whatever
// the system, so that each can be tested everywhere; native_quoting() names
// the one this system's programs are started and copied with.
#include <string>
#include <string_view>

namespace kx::platform {

enum class QuotingRule { posix, windows };

// The rule of this system: POSIX shells on Linux, the command line on Windows.
QuotingRule native_quoting();

// POSIX: a word of only [A-Za-z0-9_@%+=:,./-] stays bare; anything else
// (empty, white space, quotes, $, `, \, *, ~, non-ASCII ...) goes inside
// single quotes, where nothing is special, each ' written as '\''.
std::string posix_quoted(std::string_view arg);

// Windows: quoted when empty or holding white space or a quote; inside the
// quotes, backslashes are doubled only where a quote (or the closing quote)
// follows them, and each quote is escaped. Works on UTF-8 and on UTF-16 text
// alike: every character it looks at is ASCII.
template <typename Char>
void append_windows_quoted(std::basic_string<Char>& line, std::basic_string_view<Char> arg) {
  constexpr Char kQuote = Char('"');
  constexpr Char kBackslash = Char('\\');
  const auto needs_quotes = [&] {
    for (const Char c : arg)
      if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == kQuote) return true;
    return arg.empty();
  };
  if (!needs_quotes()) {
    line += arg;
    return;
  }
  line += kQuote;
  std::size_t backslashes = 0;
  for (const Char c : arg) {
    if (c == kBackslash) {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote escape it (and each other); elsewhere they
    // stand for themselves.
    line.append(c == kQuote ? backslashes * 2 + 1 : backslashes, kBackslash);
    backslashes = 0;
    line += c;
  }
  // Before the closing quote they must not escape it.
  line.append(backslashes * 2, kBackslash);
  line += kQuote;
}

std::string windows_quoted(std::string_view arg);

std::string quoted(std::string_view arg, QuotingRule rule);

}  // namespace kx::platform
