#include "platform/opener.h"

#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

#include "platform/error.h"
#include "platform/win32/wide.h"

namespace kx::platform {

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  if (has_nul(folder)) return std::unexpected(std::string(kNulInArgument));
  // The folder's default verb: no program is named, so the user's own file
  // manager opens it.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;
  info.lpFile = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return {};
  return std::unexpected(last_system_error_text());
}

}  // namespace kx::platform
