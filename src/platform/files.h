#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

// Every function here refuses a path holding a NUL with kNulInArgument.

// The file's bytes, when the path names a regular file (links followed) that
// can be read whole. Anything else (a folder, a named pipe, a device) gives
// nullopt at once: opening never waits and nothing but a regular file is read.
std::optional<std::string> read_regular_file(const std::filesystem::path& file);

// Creates the folder and any missing ancestors; the error is the system error text.
std::expected<void, std::string> create_directories(const std::filesystem::path& folder);

// A folder that only this user can enter (mode 0700), for places every user
// shares, such as the temporary folder. Missing ancestors are created as
// usual. An existing folder is taken only when it is a real folder (not a
// link) owned by this user, and is then made private.
std::expected<void, std::string> create_private_directory(const std::filesystem::path& folder);

// Replaces the file's content in one step: the bytes go to a temporary file in
// the same folder ("<name>.tmp-<pid>-<n>", created exclusively, never through
// a link, mode 0600, which the file keeps), which is then renamed over the
// target. On failure the target is untouched and no temporary file is left
// behind. Temporary files of the same name pattern that a writer which has
// gone left behind (a killed write) are removed first.
std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes);

// Appends the bytes to the file, creating it when missing. Never through a
// link and only to a regular file: a link, a named pipe or a device in its
// place is an error, and opening never waits.
std::expected<void, std::string> append_file(const std::filesystem::path& file, std::string_view bytes);

// Why create_new_file failed: the name was taken, the file could not be
// created, or writing its bytes failed (after which the file is gone again).
struct NewFileError {
  enum class Stage { exists, create, write } stage;
  std::string text;  // the system error text
};

// Creates the file only when nothing of that name exists yet (a link of that
// name counts as taken) and writes all bytes to it. A failed write removes the
// partly written file.
std::expected<void, NewFileError> create_new_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kx::platform
