#include "core/sessions/line_assembler.h"

#include <utility>

namespace kx {

std::optional<std::string> LineAssembler::finish_raw() {
  if (pending_.empty()) return std::nullopt;
  return std::exchange(pending_, {});
}

std::optional<std::string> LineAssembler::finish() {
  auto last = finish_raw();
  if (!last) return std::nullopt;
  return platform::utf8_lossy(*last);
}

}  // namespace kx
