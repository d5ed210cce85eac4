#include "core/tools/locator.h"

#include <algorithm>
#include <mutex>

#include "core/app_state.h"
#include "core/tools/config_file.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

// A candidate is chosen only when its scrcpy can be started: a copy that lost
// its execute bit would otherwise hide a working folder further down the list.
bool holds_scrcpy(const fs::path& folder) {
  return platform::is_runnable_file(folder / scrcpy_file_name());
}

bool starts_with_scrcpy(const std::string& name) {
  static constexpr std::string_view kPrefix = "scrcpy";
  if (name.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // ASCII letters only
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// Real folders (not links) directly under root whose names begin with
// "scrcpy" in any ASCII case, in byte order.
std::vector<fs::path> scrcpy_folders_under(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    const auto status = it->symlink_status(status_ec);
    if (status_ec || !fs::is_directory(status)) continue;
    const std::string name = platform::path_text(it->path().filename());
    if (starts_with_scrcpy(name)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return found;
}

}  // namespace

std::string scrcpy_file_name() {
  return platform::tool_file_name("scrcpy");
}
std::string adb_file_name() {
  return platform::tool_file_name("adb");
}
std::string no_adb_text() {
  return platform::text(platform::Text::FileNotFound, {{"file", adb_file_name()}});
}
std::string no_scrcpy_exe_text() {
  return platform::text(platform::Text::FileNotFound, {{"file", scrcpy_file_name()}});
}
std::string no_scrcpy_in_dir_text() {
  return platform::text(platform::Text::NotInFolder, {{"file", scrcpy_file_name()}});
}

std::optional<fs::path> config_path() {
  auto base = platform::user_config_dir();
  if (!base) return std::nullopt;
  return *base / "Kestrix" / "config.json";
}

std::vector<fs::path> scrcpy_dir_candidates() {
  std::vector<fs::path> candidates;
  // 1. The folder saved by set_dir, only while it still holds the program.
  if (auto config = config_path()) {
    if (auto saved = read_saved_dir(*config)) {
      if (auto folder = platform::path_from_text(*saved); holds_scrcpy(folder)) candidates.push_back(std::move(folder));
    }
  }
  // 2. SCRCPY_DIR, as it stands, unless it is blank.
  if (auto env = platform::env_var("SCRCPY_DIR"); env && !platform::is_blank(*env))
    candidates.push_back(platform::path_from_text(*env));
  // 3. Beside the program.
  if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
    const auto dir = exe->parent_path();
    candidates.push_back(dir / "scrcpy");
    candidates.push_back(dir);
    candidates.push_back(dir / "resources" / "scrcpy");
  }
  // 4. Unpacked folders in the well-known roots.
  for (const auto& root : platform::tool_scan_roots()) {
    for (auto& folder : scrcpy_folders_under(root)) candidates.push_back(std::move(folder));
    for (auto& folder : platform::tool_folders_in_root(root, "scrcpy")) candidates.push_back(std::move(folder));
  }
  // 5. Every entry of the search path, empty ones included.
  if (auto path = platform::env_var("PATH")) {
    for (const auto& piece : platform::split_search_path(*path)) candidates.push_back(platform::path_from_text(piece));
  }
  return candidates;
}

std::optional<fs::path> find_scrcpy_dir(const std::optional<fs::path>& override_dir) {
  if (override_dir && !override_dir->empty()) return override_dir;
  for (auto& candidate : scrcpy_dir_candidates())
    if (holds_scrcpy(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> resolve_scrcpy_dir(AppState& state) {
  std::lock_guard lock(state.dir_mutex);
  const auto copy = state.dir_override;
  return find_scrcpy_dir(copy);
}

std::expected<fs::path, std::string> require_scrcpy_dir(AppState& state) {
  auto dir = resolve_scrcpy_dir(state);
  if (!dir) return std::unexpected(std::string(platform::text(platform::Text::NoScrcpyDir)));
  return *dir;
}

std::optional<fs::path> adb_on_search_path() {
  const auto path = platform::env_var("PATH");
  if (!path) return std::nullopt;
  for (const auto& piece : platform::split_search_path(*path)) {
    if (piece.empty()) continue;
    auto adb = platform::path_from_text(piece) / adb_file_name();
    if (adb.is_absolute() && platform::is_regular_file(adb)) return adb;
  }
  return std::nullopt;
}

std::optional<fs::path> find_adb(const std::optional<fs::path>& scrcpy_dir) {
  if (scrcpy_dir) {
    auto adb = *scrcpy_dir / adb_file_name();
    if (platform::is_regular_file(adb)) return adb;
  }
  return adb_on_search_path();
}

std::expected<fs::path, std::string> require_adb_path(AppState& state) {
  const auto dir = resolve_scrcpy_dir(state);
  if (auto adb = find_adb(dir)) return *adb;
  if (!dir) return std::unexpected(std::string(platform::text(platform::Text::NoScrcpyDir)));
  return std::unexpected(no_adb_text());
}

std::optional<std::string> scrcpy_version(const fs::path& scrcpy) {
  auto captured = platform::run_captured({.program = scrcpy, .args = {"--version"}, .cwd = {}});
  if (!captured) return std::nullopt;
  const std::string text = platform::utf8_lossy(captured->out);
  const auto lines = platform::split_lines(text);
  if (lines.empty()) return std::nullopt;
  const auto first = platform::trim(lines.front());
  if (first.empty()) return std::nullopt;
  return std::string(first);
}

std::optional<fs::path> videos_folder() {
  const auto home = platform::home_dir();
  if (!home) return std::nullopt;
  if (platform::is_directory(*home / "Videos")) return *home / "Videos";
  if (platform::is_directory(*home)) return *home;
  return std::nullopt;
}

ToolPaths tool_paths(AppState& state) {
  const auto dir = resolve_scrcpy_dir(state);
  ToolPaths paths;
  if (const auto videos = videos_folder()) paths.videos = platform::path_text(*videos);
  if (const auto adb = find_adb(dir)) paths.adb = platform::path_text(*adb);
  if (!dir) return paths;
  paths.dir = platform::path_text(*dir);
  const auto scrcpy = *dir / scrcpy_file_name();
  if (platform::is_regular_file(scrcpy)) paths.scrcpy = platform::path_text(scrcpy);
  if (paths.scrcpy) paths.version = scrcpy_version(scrcpy);
  return paths;
}

}  // namespace kx
