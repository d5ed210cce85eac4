#include "core/sessions/output_reader.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/bridge/records.h"
#include "core/sessions/line_assembler.h"
#include "platform/text.h"

namespace kx {
namespace {

// Large reads: a flood costs one system call per 64 KiB, not per 8 KiB.
constexpr std::size_t kReadBufferSize = 64 * 1024;

// Writes the "scrcpy-log" payloads of one stream, the same text as
// log_line_json_text gives, straight from the line's bytes: everything up to
// the text is the same for every line of the stream.
class LogPayloads {
 public:
  LogPayloads(std::uint32_t session_id, const std::string& stream) {
    prefix_ = "{\"session_id\":" + std::to_string(session_id) + ",\"stream\":";
    append_json_string(prefix_, stream);
    prefix_ += ",\"text\":";
  }

  std::string make(std::string_view line) const {
    std::string out;
    out.reserve(prefix_.size() + line.size() + 4);
    out += prefix_;
    // Bytes that are not valid UTF-8 get U+FFFD; only such lines are copied.
    if (platform::is_valid_utf8(line))
      append_json_string(out, line);
    else
      append_json_string(out, platform::utf8_lossy(line));
    out += '}';
    return out;
  }

 private:
  std::string prefix_;
};

void forward_lines(platform::PipeReader pipe, std::uint32_t session_id, const std::string& stream, EventGate& events) {
  const LogPayloads payloads(session_id, stream);
  const LogSource source{session_id, stream == "stdout" ? LogSource::kStdout : LogSource::kStderr};
  std::vector<Event> batch;
  const auto add = [&](std::string_view line) { batch.push_back({"scrcpy-log", payloads.make(line), source}); };
  // Every line one read completes goes to the sink at once: one lock and at
  // most one wake-up per read, however many lines it held.
  const auto flush = [&] {
    if (!batch.empty()) events.emit_batch(batch);
  };
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  LineAssembler lines;
  while (true) {
    const auto got = pipe.read({buffer.get(), kReadBufferSize});
    // A read failure ends the reader silently, without a partial last line.
    if (!got) return flush();
    if (*got == 0) break;
    lines.feed_raw(std::string_view(buffer.get(), *got), add);
    flush();
  }
  // The stream ended (every holder of the write end closed it).
  if (auto last = lines.finish_raw()) add(*last);
  flush();
}

}  // namespace

std::move_only_function<void()> output_reader(platform::PipeReader pipe, std::shared_future<std::uint32_t> session_id,
                                              std::string stream, std::shared_ptr<EventGate> events) {
  return [pipe = std::move(pipe), session_id = std::move(session_id), stream = std::move(stream),
          events = std::move(events)]() mutable {
    std::uint32_t id = 0;
    try {
      id = session_id.get();
    } catch (const std::future_error&) {
      return;  // the launch gave up; the pipe closes with this thread
    }
    forward_lines(std::move(pipe), id, stream, *events);
  };
}

}  // namespace kx
