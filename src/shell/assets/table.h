#pragma once
#include <cstddef>

namespace kx::shell {

// One file of the page as stored in the executable (generated at build time).
struct EmbeddedFile {
  const char* path;    // absolute within the page: "/index.html"
  const char* packed;  // Brotli stream
  std::size_t packed_size;
  std::size_t size;  // once decompressed
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace kx::shell
