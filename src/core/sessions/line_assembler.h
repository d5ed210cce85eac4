#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kx {

// Cuts a byte stream into the lines that a session forwards. A line ends at a
// line feed; the line feed and one carriage return right before it are
// removed, nothing else (a carriage return elsewhere stays). A line longer
// than kMaxLine bytes is forwarded in pieces of at most that size, cut between
// characters, so output without line feeds cannot grow memory without bound.
// Text that is not valid UTF-8 gets U+FFFD in place of the bad bytes, so one
// bad byte never silences the rest of a stream.
class LineAssembler {
 public:
  static constexpr std::size_t kMaxLine = 1u << 20;

  // Calls on_line(std::string) for every line that this chunk completes.
  template <typename OnLine>
  void feed(std::string_view chunk, OnLine&& on_line);

  // The same lines before their text is made valid UTF-8: calls
  // on_line(std::string_view) with the line's bytes, line ending removed.
  // The view lasts until on_line returns.
  template <typename OnLine>
  void feed_raw(std::string_view chunk, OnLine&& on_line);

  // At the end of the stream: the bytes after the last line feed as the last
  // line (a trailing carriage return kept), or nothing when there are none.
  std::optional<std::string> finish();
  // The same, before the text is made valid UTF-8.
  std::optional<std::string> finish_raw();

 private:
  static std::string_view without_cr(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return bytes;
  }
  // Where a piece of an over-long line ends: at kMaxLine, moved back to the
  // start of a UTF-8 character when it falls inside one. Needs the byte after
  // kMaxLine to tell, so `bytes` is longer than kMaxLine.
  static std::size_t piece_end(std::string_view bytes) {
    std::size_t cut = kMaxLine;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++back) --cut;
    return cut;
  }
  std::string pending_;
};

template <typename OnLine>
void LineAssembler::feed_raw(std::string_view chunk, OnLine&& on_line) {
  while (!chunk.empty()) {
    const auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      pending_.append(chunk);
      while (pending_.size() > kMaxLine) {
        const std::size_t cut = piece_end(pending_);
        on_line(std::string_view(pending_).substr(0, cut));
        pending_.erase(0, cut);
      }
      return;
    }
    if (pending_.empty()) {
      // The common case: the whole line is in this chunk; no copy needed.
      on_line(without_cr(chunk.substr(0, lf)));
    } else {
      pending_.append(chunk.substr(0, lf));
      on_line(without_cr(pending_));
      pending_.clear();
    }
    chunk.remove_prefix(lf + 1);
  }
}

template <typename OnLine>
void LineAssembler::feed(std::string_view chunk, OnLine&& on_line) {
  feed_raw(chunk, [&](std::string_view bytes) { on_line(platform::utf8_lossy(bytes)); });
}

}  // namespace kx
