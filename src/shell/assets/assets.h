#pragma once
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/table.h"

namespace kx::shell {

// A page file ready to be served.
struct Asset {
  std::string bytes;
  std::string_view content_type;
};

enum class AssetError { not_found, corrupt };

// The page's own files, as built into the program.
std::span<const EmbeddedFile> embedded_files();

// Looks a request path up ("/" means "/index.html") and decompresses the file.
std::expected<Asset, AssetError> load_asset(std::string_view path,
                                            std::span<const EmbeddedFile> files = embedded_files());

// The Content-Type that suits a path's extension.
std::string_view content_type_for(std::string_view path);

}  // namespace kx::shell
