#pragma once
// Reading what `adb track-devices -l` prints: the server's own wire format,
// passed through unchanged. Each update is four hexadecimal digits giving the
// length of the text that follows, then that text: one `devices -l` line per
// device, without the header ("0000" when there is none).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TrackFrames {
 public:
  // Takes the next bytes read, in any pieces, and answers each update
  // completed by them, in order.
  std::vector<std::string> feed(std::string_view bytes);

  // True once the stream held something that is no length: nothing after it
  // can be trusted, and the reader starts over.
  bool broken() const { return broken_; }

 private:
  std::string pending_;
  bool broken_ = false;
};

}  // namespace kx
