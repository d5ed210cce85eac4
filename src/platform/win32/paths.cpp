#include "platform/paths.h"

#include <windows.h>

#include "platform/env.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace kx::platform {
namespace {

std::optional<fs::path> absolute_env_dir(const char* name) {
  auto value = env_var(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path p = path_from_text(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// Attributes following links, like stat(): a link or junction counts as what
// it leads to, and one that leads nowhere names nothing.
std::optional<DWORD> attributes_followed(const fs::path& p) {
  if (has_nul(p)) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  HANDLE h = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return info.dwFileAttributes;
}

// A fixed drive's root ("C:\"), for each of the 26 letters the system has.
std::vector<fs::path> fixed_drive_roots() {
  std::vector<fs::path> roots;
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1u << letter)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
    // Removable, network, optical and RAM drives are never touched.
    if (::GetDriveTypeW(root) == DRIVE_FIXED) roots.emplace_back(root);
  }
  return roots;
}

}  // namespace

std::string path_text(const fs::path& p) {
  return narrow(p.native());
}

fs::path path_from_text(std::string_view text) {
  return fs::path(wide(text));
}

bool is_regular_file(const fs::path& p) {
  const auto attributes = attributes_followed(p);
  return attributes && (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_directory(const fs::path& p) {
  const auto attributes = attributes_followed(p);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_runnable_file(const fs::path& p) {
  // Windows has no execute bit: whether the file can start is known only
  // when it is started.
  return platform::is_regular_file(p);
}

std::optional<fs::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut short: try again with more room
  }
}

std::optional<fs::path> home_dir() {
  return absolute_env_dir("USERPROFILE");
}

std::optional<fs::path> user_config_dir() {
  if (auto roaming = absolute_env_dir("APPDATA")) return roaming;
  return absolute_env_dir("LOCALAPPDATA");
}

std::optional<fs::path> user_data_dir() {
  if (auto local = absolute_env_dir("LOCALAPPDATA")) return local;
  return absolute_env_dir("APPDATA");
}

std::optional<fs::path> user_state_dir() {
  return absolute_env_dir("LOCALAPPDATA");
}

fs::path temp_dir() {
  // GetTempPath2W (Windows 11, later Windows 10 updates) gives SYSTEM its own
  // folder; older systems have only GetTempPathW. Looked up while running, so
  // the program still starts where it is missing.
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const TempPathFn get_temp_path = [] {
    TempPathFn fn = GetTempPathW;
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
      if (FARPROC found = ::GetProcAddress(kernel, "GetTempPath2W"))
        fn = reinterpret_cast<TempPathFn>(reinterpret_cast<void*>(found));
    }
    return fn;
  }();
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD n = get_temp_path(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH + 1) return fs::path(L"C:\\Windows\\Temp");
  return fs::path(std::wstring(buffer, n));
}

std::vector<fs::path> tool_scan_roots() {
  return fixed_drive_roots();
}

std::vector<fs::path> tool_folders_in_root(const fs::path& root, const std::string& name) {
  const fs::path folder = path_from_text(name);
  return {root / folder, root / L"Program Files" / folder, root / L"Program Files (x86)" / folder};
}

std::vector<std::string> split_search_path(const std::string& value) {
  // As the system's own search does: ';' separates, except inside double
  // quotes, which are removed.
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (const char c : value) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  return pieces;
}

std::string file_name_from_text(std::string_view text) {
  return replace_forbidden(text, kWindowsFileNames, '_');
}

std::string tool_file_name(const std::string& stem) {
  return stem + ".exe";
}

}  // namespace kx::platform
