#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/records.h"

namespace kx {

struct AppState;
namespace fs = std::filesystem;

// Error texts shared by every operation that needs the tools.
// "未找到 <adb>", "未找到 <scrcpy>", "该目录下没有 <scrcpy>" with the platform's file names.
std::string no_adb_text();
std::string no_scrcpy_exe_text();
std::string no_scrcpy_in_dir_text();

// File names of the two tools in the scrcpy folder.
std::string scrcpy_file_name();
std::string adb_file_name();

// Location of config.json, when a per-user configuration folder is known.
std::optional<fs::path> config_path();

// Candidate folders in the order they are tried (without an override).
std::vector<fs::path> scrcpy_dir_candidates();

// The scrcpy folder: a non-empty override as it stands, else the first
// candidate that holds the scrcpy program.
std::optional<fs::path> find_scrcpy_dir(const std::optional<fs::path>& override_dir);

// The resolution as every command does it: under the override's lock.
std::optional<fs::path> resolve_scrcpy_dir(AppState& state);

std::expected<fs::path, std::string> require_scrcpy_dir(AppState& state);

// The adb on the search path (complete folders of PATH only), as scrcpy
// itself falls back to it.
std::optional<fs::path> adb_on_search_path();
// The scrcpy folder's adb, else the one on the search path.
std::optional<fs::path> find_adb(const std::optional<fs::path>& scrcpy_dir);
// find_adb for the folder in use. Errors: no folder and no adb on the search
// path gives "未找到 scrcpy，请先设置目录"; a folder without adb and none on
// the search path gives no_adb_text().
std::expected<fs::path, std::string> require_adb_path(AppState& state);

// First line of `scrcpy --version` on standard output, trimmed; nullopt when
// it cannot be run or that line is blank.
std::optional<std::string> scrcpy_version(const fs::path& scrcpy);

// The user's videos folder: <home>/Videos when it is a folder, else the home
// folder itself; nullopt without a usable home folder.
std::optional<fs::path> videos_folder();

// The folder in use, its two tools, scrcpy's version line and the videos folder.
ToolPaths tool_paths(AppState& state);

}  // namespace kx
