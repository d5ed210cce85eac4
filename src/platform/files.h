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

}  // namespace kx::platform
