#pragma once
// Which characters a file name cannot hold, one rule per system, so that a
// name made from outside text (a device serial) stays one name in its folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

struct FileNameRule {
  // Characters that never appear in a file name.
  std::string_view forbidden;
  // Whether the control characters U+0001 to U+001F are refused as well.
  bool refuses_control_characters;
};

// POSIX: only the separator and NUL.
inline constexpr FileNameRule kPosixFileNames{std::string_view("/\0", 2), false};

// Windows: both separators, the drive and stream colon, the wildcard and
// redirection characters, the quotation mark, NUL and every control character.
inline constexpr FileNameRule kWindowsFileNames{std::string_view("<>:\"/\\|?*\0", 10), true};

// The text with every character the rule refuses replaced by `replacement`.
// Whole names that Windows reserves (CON, NUL, ...) and names ending in a dot
// or a space are left to the caller, who adds a suffix of its own.
std::string replace_forbidden(std::string_view text, const FileNameRule& rule, char replacement);

// Temporary files are named "<name>.tmp-<pid>" or "<name>.tmp-<pid>-<n>".
// Given the text after ".tmp-", the writer's process id when the text has
// that form and the id lies in 1..largest_pid.
std::optional<std::uint32_t> temp_file_writer(std::string_view rest, std::uint32_t largest_pid);

}  // namespace kx::platform
