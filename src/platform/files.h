#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kx::platform {

// Creates the folder and any missing ancestors; the error is the system error text.
std::expected<void, std::string> create_directories(const std::filesystem::path& folder);

// Replaces the file's content in one step: the bytes go to a temporary file in
// the same folder, which is then renamed over the target. On failure the
// target is untouched and no temporary file is left behind.
std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes);

// Appends the bytes to the file, creating it when missing.
std::expected<void, std::string> append_file(const std::filesystem::path& file, std::string_view bytes);

// Why create_new_file failed: the name was taken, the file could not be
// created, or writing its bytes failed (after which the file is gone again).
struct NewFileError {
  enum class Stage { exists, create, write } stage;
  std::string text;  // the system error text
};

// Creates the file only when nothing of that name exists yet and writes all
// bytes to it. A failed write removes the partly written file.
std::expected<void, NewFileError> create_new_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kx::platform
