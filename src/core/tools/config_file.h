#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// Kestrix writes some fifty bytes; a larger file is not one of ours.
inline constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// The saved folder of config.json, when the file is a regular file of at
// most kMaxConfigBytes that can be read, is UTF-8 JSON, and holds a string
// member "scrcpy_dir". Every failure gives nullopt. The answer is kept and
// given again without reading while the file stays the same (same file, size
// and change times).
std::optional<std::string> read_saved_dir(const std::filesystem::path& config_file);

// The file's exact bytes for a saved folder: pretty-printed with two spaces,
// no byte-order mark, no final line break.
std::string config_text(const std::string& dir);

// Creates the folder as needed and replaces the file in one step (a temporary
// file in the same folder renamed over it), so it is never half-written. The
// other members of a file Kestrix can read (the adb servers) are kept. The
// error is "无法保存配置 <folder or file>: " and the system error text.
std::expected<void, std::string> write_config(const std::filesystem::path& config_file, const std::string& dir);

// The adb servers the user added, as "HOST:PORT" texts in the order added:
// the strings of the member "adb_servers"; none when the file cannot be read.
std::vector<std::string> read_saved_servers(const std::filesystem::path& config_file);

// Saves the adb servers under "adb_servers", keeping the other members (the
// saved folder), as write_config does.
std::expected<void, std::string> write_saved_servers(const std::filesystem::path& config_file,
                                                     const std::vector<std::string>& servers);

}  // namespace kx
