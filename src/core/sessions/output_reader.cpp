#include "core/sessions/output_reader.h"

#include <algorithm>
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
// The most a run of lines reserves up front: a read's worth of short lines.
constexpr std::size_t kMaxReserve = 4 * kReadBufferSize;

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

  void add(LogLines& lines, std::string_view line) const {
    std::string& out = lines.text();
    out += prefix_;
    // Bytes that are not valid UTF-8 get U+FFFD; only such lines are copied.
    if (platform::is_valid_utf8(line))
      append_json_string(out, line);
    else
      append_json_string(out, platform::utf8_lossy(line));
    out += '}';
    lines.end_line();
  }

 private:
  std::string prefix_;
};

void forward_lines(platform::PipeReader& pipe, std::uint32_t session_id, const std::string& stream, EventGate& events,
                   SessionOutput& output, bool& caught_up) {
  const LogPayloads payloads(session_id, stream);
  const LogSource source{session_id, stream == "stdout" ? LogSource::kStdout : LogSource::kStderr};
  const auto buffers = std::make_shared<LogBuffers>();
  LogLines run = buffers->next(source, 0, 0);
  const auto add = [&](std::string_view line) { payloads.add(run, line); };
  // Every line one read completes goes to the sink at once, as one run: one
  // lock, at most one wake-up and at most a few allocations per read, however
  // many lines it held. A new buffer starts with room for as much as the last
  // run (within reason: one over-long line does not make every run large).
  const auto flush = [&] {
    if (run.empty()) return;
    const std::size_t lines = run.size(), bytes = run.text().size();
    events.emit_lines(
        std::exchange(run, buffers->next(source, std::min(lines, kReadBufferSize), std::min(bytes, kMaxReserve))));
  };
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  const std::span<char> space(buffer.get(), kReadBufferSize);
  LineAssembler lines;
  const platform::CancelSignal& closed = output.closed;
  while (true) {
    if (!caught_up && output.ended.raised()) {
      // The process has ended, so everything it wrote is in the pipe: take
      // that much (and no more, however fast something it left behind
      // writes), hand it over, and say so; the exit notice waits for it.
      auto left = pipe.available();
      if (!left) return flush();
      while (*left > 0) {
        const auto got = pipe.read(space.first(std::min(*left, space.size())), &closed);
        if (!got) return flush();
        if (closed.raised()) return;
        if (*got == 0) break;  // the end, also read below
        *left -= std::min(*left, *got);
        lines.feed_raw(std::string_view(buffer.get(), *got), add);
        flush();
      }
      caught_up = true;
      output.caught_up();
    }
    const auto got = pipe.read_or_wake(space, &closed, caught_up ? nullptr : &output.ended);
    // A read failure ends the reader silently, without a partial last line.
    if (!got) return flush();
    // Closed with the session: nothing more of it is shown.
    if (closed.raised()) return;
    if (!*got) continue;  // the process ended: catch up first
    if (**got == 0) break;
    lines.feed_raw(std::string_view(buffer.get(), **got), add);
    flush();
  }
  // The stream ended (every holder of the write end closed it).
  if (auto last = lines.finish_raw()) add(*last);
  flush();
}

}  // namespace

std::move_only_function<void()> output_reader(platform::PipeReader pipe, std::shared_future<std::uint32_t> session_id,
                                              std::string stream, std::shared_ptr<EventGate> events,
                                              std::shared_ptr<SessionOutput> output) {
  return [pipe = std::move(pipe), session_id = std::move(session_id), stream = std::move(stream),
          events = std::move(events), output = std::move(output)]() mutable {
    bool caught_up = false;
    // However it stops, a reader has handed over all it will: the exit
    // notice need not wait for it any longer.
    const auto done = [&] {
      if (!caught_up) output->caught_up();
      output->reader_done();
    };
    std::uint32_t id = 0;
    try {
      id = session_id.get();
    } catch (const std::future_error&) {
      done();
      return;  // the launch gave up; the pipe closes with this thread
    }
    forward_lines(pipe, id, stream, *events, *output, caught_up);
    pipe.close();
    done();
  };
}

}  // namespace kx
