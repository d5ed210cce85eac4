#include "platform/error.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace kx::platform {

std::string system_error_text(int code) {
  wchar_t* message = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) text = narrow(std::wstring_view(message, length));
  if (message != nullptr) ::LocalFree(message);
  // The system's messages end in a line break (and sometimes a space).
  text = std::string(trim(text));
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() {
  return system_error_text(static_cast<int>(::GetLastError()));
}

}  // namespace kx::platform
