#include "shell/assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kx::shell {

std::span<const EmbeddedFile> embedded_files() {
  return {kEmbeddedFiles, kEmbeddedFileCount};
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = path.substr(dot);
    for (const auto& [known, type] : kTypes)
      if (std::ranges::equal(ext, known, [](char a, char b) { return (a | 0x20) == b; })) return type;
  }
  return "application/octet-stream";
}

std::expected<Asset, AssetError> load_asset(std::string_view path, std::span<const EmbeddedFile> files) {
  if (path.empty() || path == "/") path = "/index.html";
  const auto file = std::ranges::find_if(files, [&](const EmbeddedFile& f) { return f.path == path; });
  if (file == files.end()) return std::unexpected(AssetError::not_found);
  Asset asset{std::string(file->size, '\0'), content_type_for(path)};
  std::size_t size = asset.bytes.size();
  const auto result = BrotliDecoderDecompress(file->packed_size, reinterpret_cast<const std::uint8_t*>(file->packed),
                                              &size, reinterpret_cast<std::uint8_t*>(asset.bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file->size) return std::unexpected(AssetError::corrupt);
  return asset;
}

}  // namespace kx::shell
