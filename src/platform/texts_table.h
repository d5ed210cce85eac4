#pragma once
#include <array>
#include <cstddef>

#include "platform/texts.h"

namespace kx::platform {

using TextTable = std::array<TextEntry, kTextCount>;

// Every entry stands at its own id's place, so a table with a text missing,
// doubled or out of order does not compile.
consteval TextTable checked_table(TextTable table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].id) != i || table[i].text == nullptr || table[i].text[0] == '\0')
      throw "text table entry out of place or empty";
  return table;
}

extern const TextTable kZhTexts;
extern const TextTable kEnTexts;

}  // namespace kx::platform
