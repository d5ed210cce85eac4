#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform {

namespace fs = std::filesystem;

// Path as UTF-8 text; what cannot be told as UTF-8 (bytes that are not valid
// UTF-8 here, unpaired UTF-16 surrogates on Windows) becomes U+FFFD.
std::string path_text(const fs::path& p);

// The path that UTF-8 text names. Every path made from outside text goes
// through here: Windows paths are UTF-16, and the C++ library would read the
// text in the system's legacy code page instead.
fs::path path_from_text(std::string_view text);

// A path whose metadata can be read (following links) and names a regular file.
bool is_regular_file(const fs::path& p);

// A path whose metadata can be read (following links) and names a directory.
bool is_directory(const fs::path& p);

// A regular file (as is_regular_file) that this user may start as a program.
bool is_runnable_file(const fs::path& p);

// The running program's own path, when the system can tell it.
std::optional<fs::path> executable_path();

// Base folder for per-user configuration: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<fs::path> user_config_dir();

// Base folder for per-user data: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<fs::path> user_data_dir();

// Base folder for per-user state that outlives a run (what is running, not
// what the user chose): $XDG_STATE_HOME, else $HOME/.local/state; on Windows
// %LOCALAPPDATA%.
std::optional<fs::path> user_state_dir();

// The system's temporary folder: $TMPDIR, else /tmp.
fs::path temp_dir();

// The user's home folder ($HOME), when usable.
std::optional<fs::path> home_dir();

// Root folders scanned for unpacked tool folders, in scan order: $HOME and
// /opt here; every fixed drive's root on Windows.
std::vector<fs::path> tool_scan_roots();

// The fixed places of a tool folder named `name` under a scan root, in the
// order they are tried: <root>/name here; on Windows also under the root's
// "Program Files" and "Program Files (x86)".
std::vector<fs::path> tool_folders_in_root(const fs::path& root, const std::string& name);

// The PATH variable's entries in order, empty ones included: split at ':'
// here; on Windows at ';' outside double quotes, the quotes removed.
std::vector<std::string> split_search_path(const std::string& value);

// The text made fit to be one file name here: every character that a file
// name cannot hold on this system (the path separator, NUL; on Windows also
// <>:"\|?* and control characters) becomes '_'. See file_names.h.
std::string file_name_from_text(std::string_view text);

// File name of a tool as it exists on disk ("adb" here, "adb.exe" on Windows).
std::string tool_file_name(const std::string& stem);

}  // namespace kx::platform
