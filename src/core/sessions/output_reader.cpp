#include "core/sessions/output_reader.h"

#include <array>
#include <utility>

#include "core/bridge/records.h"
#include "core/json.h"
#include "core/sessions/detached.h"
#include "core/sessions/line_assembler.h"

namespace kx {
namespace {

constexpr std::size_t kReadBufferSize = 8192;

void forward_lines(platform::PipeReader pipe, std::uint32_t session_id, const std::string& stream, EventGate& events) {
  const auto emit = [&](std::string text) {
    events.emit("scrcpy-log", log_line_json_text(LogLine{session_id, stream, std::move(text)}));
  };
  std::array<char, kReadBufferSize> buffer;
  LineAssembler lines;
  while (true) {
    const auto got = pipe.read(buffer);
    // A read failure ends the reader silently, without a partial last line.
    if (!got) return;
    if (*got == 0) break;
    lines.feed(std::string_view(buffer.data(), *got), emit);
  }
  // The stream ended (every holder of the write end closed it).
  if (auto last = lines.finish()) emit(std::move(*last));
}

}  // namespace

std::expected<void, std::string> start_output_reader(platform::PipeReader pipe, std::uint32_t session_id,
                                                     std::string stream, std::shared_ptr<EventGate> events) {
  return start_detached(
      [pipe = std::move(pipe), session_id, stream = std::move(stream), events = std::move(events)]() mutable {
        forward_lines(std::move(pipe), session_id, stream, *events);
      });
}

}  // namespace kx
