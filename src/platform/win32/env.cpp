#include "platform/env.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace kx::platform {
namespace {

bool usable_name(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos && !contains_nul(name);
}

// True when the UTF-16 text has no unpaired surrogate, so that it can be
// told as UTF-8 without loss.
bool is_valid_utf16(std::wstring_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> env_var(const std::string& name) {
  if (!usable_name(name)) return std::nullopt;
  const std::wstring wname = wide(name);
  std::wstring value(64, L'\0');
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      value.clear();  // set, and empty
      break;
    }
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // n counts the terminating NUL here
  }
  if (!is_valid_utf16(value)) return std::nullopt;
  return narrow(value);
}

std::expected<void, std::string> set_env_var(const std::string& name, const std::string& value) {
  if (contains_nul(name) || contains_nul(value)) return std::unexpected(std::string(kNulInArgument));
  if (!::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str()))
    return std::unexpected(last_system_error_text());
  return {};
}

std::expected<void, std::string> unset_env_var(const std::string& name) {
  if (contains_nul(name)) return std::unexpected(std::string(kNulInArgument));
  if (!::SetEnvironmentVariableW(wide(name).c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return std::unexpected(last_system_error_text());
  return {};
}

}  // namespace kx::platform
