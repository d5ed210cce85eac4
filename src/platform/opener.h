#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kx::platform {

// Opens a folder with the desktop's default handler for folders.
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace kx::platform
