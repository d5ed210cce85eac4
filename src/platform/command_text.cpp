#include "platform/command_text.h"

namespace kx::platform {
namespace {

bool posix_safe(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

}  // namespace

std::string posix_quoted(std::string_view arg) {
  bool safe = !arg.empty();
  for (const char c : arg) safe = safe && posix_safe(c);
  if (safe) return std::string(arg);
  std::string out = "'";
  for (const char c : arg) {
    if (c == '\'')
      out += R"('\'')";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string windows_quoted(std::string_view arg) {
  std::string out;
  append_windows_quoted(out, arg);
  return out;
}

std::string quoted(std::string_view arg, QuotingRule rule) {
  return rule == QuotingRule::posix ? posix_quoted(arg) : windows_quoted(arg);
}

}  // namespace kx::platform
