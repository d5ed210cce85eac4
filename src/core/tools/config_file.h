#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kx {

// The saved folder of config.json, when the file is a regular file that can
// be read, is UTF-8 JSON, and holds a string member "scrcpy_dir". Every
// failure gives nullopt.
std::optional<std::string> read_saved_dir(const std::filesystem::path& config_file);

// The file's exact bytes for a saved folder: pretty-printed with two spaces,
// no byte-order mark, no final line break.
std::string config_text(const std::string& dir);

// Creates the folder as needed and replaces the file in one step (a temporary
// file in the same folder renamed over it), so it is never half-written.
std::expected<void, std::string> write_config(const std::filesystem::path& config_file, const std::string& dir);

}  // namespace kx
