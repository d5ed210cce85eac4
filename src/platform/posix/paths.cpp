#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/file_names.h"
#include "platform/text.h"

namespace kx::platform {
namespace {

std::optional<fs::path> absolute_env_dir(const char* name) {
  auto value = env_var(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::string path_text(const fs::path& p) {
  return utf8_lossy(p.native());
}

fs::path path_from_text(std::string_view text) {
  return fs::path(std::string(text));
}

namespace {

// Metadata following links; a path holding a NUL names nothing (the system
// would only see the part before it).
bool stat_path(const fs::path& p, struct stat& st) {
  return !contains_nul(p.native()) && ::stat(p.c_str(), &st) == 0;
}

}  // namespace

bool is_regular_file(const fs::path& p) {
  struct stat st {};
  return stat_path(p, st) && S_ISREG(st.st_mode);
}

bool is_directory(const fs::path& p) {
  struct stat st {};
  return stat_path(p, st) && S_ISDIR(st.st_mode);
}

bool is_runnable_file(const fs::path& p) {
  return platform::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::optional<fs::path> home_dir() {
  return absolute_env_dir("HOME");
}

std::optional<fs::path> user_config_dir() {
  if (auto xdg = absolute_env_dir("XDG_CONFIG_HOME")) return xdg;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<fs::path> user_data_dir() {
  if (auto xdg = absolute_env_dir("XDG_DATA_HOME")) return xdg;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> user_state_dir() {
  if (auto xdg = absolute_env_dir("XDG_STATE_HOME")) return xdg;
  if (auto home = home_dir()) return *home / ".local" / "state";
  return std::nullopt;
}

fs::path temp_dir() {
  if (auto tmp = absolute_env_dir("TMPDIR")) return *tmp;
  return "/tmp";
}

std::vector<fs::path> tool_scan_roots() {
  std::vector<fs::path> roots;
  if (auto home = home_dir()) roots.push_back(*home);
  roots.emplace_back("/opt");
  return roots;
}

std::vector<fs::path> tool_folders_in_root(const fs::path& root, const std::string& name) {
  return {root / name};
}

std::vector<std::string> split_search_path(const std::string& value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = value.find(':', start);
    pieces.push_back(value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return pieces;
}

std::string file_name_from_text(std::string_view text) {
  return replace_forbidden(text, kPosixFileNames, '_');
}

std::string tool_file_name(const std::string& stem) {
  return stem;
}

}  // namespace kx::platform
