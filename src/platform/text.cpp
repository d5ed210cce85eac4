/*
 * Checks, repairs, converts and splits text, treating input as UTF-8 that may be broken. One
 * strict sequence check either measures a valid sequence or tells how many bytes to replace, and
 * the decoder builds on it. Scanning loops advance by the length they get back, so that length
 * must never be zero. Conversions return new strings, while trimming and splitting return views
 * into the caller's buffer, which has to outlive them.
 */
#include "platform/text.h"

#include <cstdint>
#include <cstring>

namespace kx::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
// When invalid, *bad receives the length of the maximal invalid prefix that is
// to be replaced by one U+FFFD (the "maximal subpart" rule).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t* bad) {
  // Plain char may be signed, so without the cast bytes from 0x80 up could compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  *bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // These bounds apply to the second byte only; later ones take the full 0x80 to 0xBF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    // A lower second byte would be an overlong form: E0 9F BF would spell U+07FF, which fits in
    // two bytes.
    need = 2, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    // ED A0 80 would be U+D800, a surrogate, which UTF-8 may not encode.
    need = 2, hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    // F4 90 80 80 would be U+110000, just past the last code point.
    need = 3, hi = 0x8F;
  } else {
    return 0;
  }
  // For E2 82 41 the second byte passes and sets *bad to 2, then 41 fails: two bytes are replaced
  // and the 'A' survives.
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    *bad = k + 1;
  }
  return need + 1;
}

// Decodes one code point at s[i] (which must be valid); sets *len.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
  std::size_t bad = 0;
  *len = sequence_length(s, i, &bad);
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
  switch (*len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    // The length is one here, not the whole invalid prefix, so callers still advance. U+FFFD is
    // not a space, so trimming and tokenizing keep broken bytes as content.
    default:
      *len = 1;
      return 0xFFFD;
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one invalid byte grows to three.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    // Fast path over plain ASCII.
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      std::size_t j = i;
      while (j < bytes.size() && static_cast<std::uint8_t>(bytes[j]) < 0x80) ++j;
      out.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    const std::size_t len = sequence_length(bytes, i, &bad);
    if (len == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Console lines are mostly ASCII: step over it eight bytes at a time.
    for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask tests the top bit of each byte, so byte order does not matter. A hit leaves i at
      // this word for the sequence check below.
      if ((word & 0x8080808080808080u) != 0) break;
    }
    // The word loop may have consumed everything; the sequence check would then read past the end.
    if (i == bytes.size()) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, i, &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(text, begin, &len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the previous code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t len = 0;
    const char32_t c = decode_at(text, start, &len);
    // The sequence must end exactly at `end`. For 'A' followed by a stray 0x80, the step back
    // lands on 'A' with length 1, so the loop stops and both bytes stay.
    if (start + len != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Empty lines are kept, but a final newline adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      // An unterminated last line keeps a trailing '\r', since only one before '\n' is dropped.
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0, token_start = 0;
  bool in_token = false;
  while (i < text.size()) {
    std::size_t len = 0;
    const bool space = is_unicode_space(decode_at(text, i, &len));
    if (space && in_token) {
      tokens.push_back(text.substr(token_start, i - token_start));
      in_token = false;
    } else if (!space && !in_token) {
      token_start = i;
      in_token = true;
    }
    i += len;
  }
  // A token that reaches the end has no space after it to close it.
  if (in_token) tokens.push_back(text.substr(token_start));
  return tokens;
}

std::u16string utf16_from_utf8(std::string_view bytes) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, i, &bad);
    if (len == 0) {
      // One U+FFFD per maximal invalid stretch, as utf8_lossy does.
      out.push_back(u'\uFFFD');
      i += bad;
      continue;
    }
    std::size_t used = 0;
    const char32_t c = decode_at(bytes, i, &used);
    i += used;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give D83D, the lower ten
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string utf8_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // The bounds test comes before the look ahead, so a high surrogate in last place falls through
    // to the replacement.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a surrogate without its partner
    }
    // No surrogate is left in c by now, so the output is always valid UTF-8. U+00E9, for one,
    // becomes C3 A9.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace kx::platform
