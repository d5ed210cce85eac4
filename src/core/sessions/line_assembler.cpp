#include "core/sessions/line_assembler.h"

#include <utility>

#include "platform/text.h"

namespace kx {

std::string LineAssembler::line_text(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return platform::utf8_lossy(bytes);
}

std::optional<std::string> LineAssembler::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string last = platform::utf8_lossy(pending_);
  pending_.clear();
  return last;
}

}  // namespace kx
