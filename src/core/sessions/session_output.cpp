#include "core/sessions/session_output.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/json.h"
#include "core/sessions/exit_notice.h"
#include "core/sessions/registry.h"
#include "core/sessions/session_record.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

// The most a run of lines reserves up front: a few reads' worth of short lines.
constexpr std::size_t kMaxReserveLines = 64 * 1024;
constexpr std::size_t kMaxReserveBytes = 256 * 1024;

}  // namespace

SessionOutput::SessionOutput(Setup setup) : setup_(std::move(setup)) {}

void SessionOutput::set_session(std::uint32_t id, std::weak_ptr<platform::ChildIo> io) {
  id_ = id;
  io_ = std::move(io);
  for (const auto stream : {platform::Stream::kOut, platform::Stream::kErr}) {
    StreamState& s = state(stream);
    const bool out = stream == platform::Stream::kOut;
    s.source = {id, out ? LogSource::kStdout : LogSource::kStderr};
    // The same text as log_line_json_text gives, written straight from the
    // line's bytes: everything up to the text is the same for every line.
    s.prefix = "{\"session_id\":" + std::to_string(id) + ",\"stream\":";
    append_json_string(s.prefix, out ? "stdout" : "stderr");
    s.prefix += ",\"text\":";
    s.run = s.buffers->next(s.source, 0, 0);
  }
}

void SessionOutput::close() {
  const auto watch = io_.lock();
  if (!watch) return;  // the watch is over: nothing left to cut off
  watch->post([self = shared_from_this()](platform::ChildIo& io) { self->cut_off(io); });
}

void SessionOutput::add_line(StreamState& s, std::string_view line) {
  std::string& out = s.run.text();
  out += s.prefix;
  // Bytes that are not valid UTF-8 get U+FFFD; only such lines are copied.
  if (platform::is_valid_utf8(line))
    append_json_string(out, line);
  else
    append_json_string(out, platform::utf8_lossy(line));
  out += '}';
  s.run.end_line();
}

void SessionOutput::feed(StreamState& s, std::string_view bytes) {
  s.lines.feed_raw(bytes, [&](std::string_view line) { add_line(s, line); });
}

void SessionOutput::flush(platform::ChildIo& io, platform::Stream stream) {
  StreamState& s = state(stream);
  if (s.held || s.run.empty()) return;
  // A new run starts with room for as much as the last one (within reason:
  // one over-long line does not make every run large).
  const std::size_t lines = std::min(s.run.size(), kMaxReserveLines);
  const std::size_t bytes = std::min(s.run.text().size(), kMaxReserveBytes);
  const bool taken = !setup_.events || setup_.events->try_emit_lines(s.run, [weak_io = io_, self = weak_from_this()] {
    // Called where the sink makes room: only posts, never waits.
    if (const auto watch = weak_io.lock())
      watch->post([self](platform::ChildIo& on_loop) {
        if (const auto output = self.lock()) output->retry(on_loop);
      });
  });
  if (taken) {
    s.run = s.buffers->next(s.source, lines, bytes);
    return;
  }
  // The sink is full: this stream waits (its data stays in the pipe) while
  // every other session goes on.
  s.held = true;
  if (s.open) io.pause(stream);
}

void SessionOutput::retry(platform::ChildIo& io) {
  for (const auto stream : {platform::Stream::kOut, platform::Stream::kErr}) {
    StreamState& s = state(stream);
    if (!s.held) continue;
    s.held = false;
    flush(io, stream);
    if (s.held) return;  // still full: the sink calls again
    if (s.open) io.resume(stream);
  }
  notify_if_due(io);
}

void SessionOutput::on_output(platform::ChildIo& io, platform::Stream stream, std::string_view bytes) {
  StreamState& s = state(stream);
  if (s.left && *s.left > 0) {
    // The process has ended: the first `left` bytes are the last it wrote.
    // Their lines go out, and then the notice may; whatever comes after them
    // is from a process it left behind.
    const std::size_t last = std::min(*s.left, bytes.size());
    feed(s, bytes.substr(0, last));
    *s.left -= last;
    bytes.remove_prefix(last);
    flush(io, stream);
    notify_if_due(io);
  }
  feed(s, bytes);
  flush(io, stream);
}

void SessionOutput::on_stream_end(platform::ChildIo& io, platform::Stream stream) {
  StreamState& s = state(stream);
  s.open = false;
  // The stream ended (every holder of the write end closed it) or a read
  // failed: the bytes after the last line feed are its last line.
  if (auto last = s.lines.finish_raw()) add_line(s, *last);
  flush(io, stream);
  notify_if_due(io);
}

void SessionOutput::on_exit(platform::ChildIo& io) {
  // The end is known (the child remembers its status), so this does not wait.
  const auto code = setup_.child->wait();
  if (!code) return;  // a failed wait leaves the session without a notice
  {
    std::lock_guard lock(setup_.table->mutex);
    if (const auto it = setup_.table->entries.find(id_); it != setup_.table->entries.end())
      it->second.record.running = false;
  }
  save_session_record(*setup_.table);
  notice_ = exit_notice(id_, *code, setup_.child->end_cause(), stop_requested.load());
  // Everything the process wrote is in its pipes now: that much is still
  // to be handed over before the notice, and no more, however fast
  // something it left behind writes.
  for (const auto stream : {platform::Stream::kOut, platform::Stream::kErr}) {
    StreamState& s = state(stream);
    if (!s.open) continue;
    const auto left = io.available(stream);
    s.left = left ? *left : 0;
  }
  notify_if_due(io);
}

void SessionOutput::notify_if_due(platform::ChildIo& io) {
  if (notified_ || !notice_) return;
  if (!caught_up(streams_[0]) || !caught_up(streams_[1])) return;
  notified_ = true;
  if (setup_.events) setup_.events->emit(std::string(kExitEvent), to_json_text(to_json(*notice_)));
  // A stopped group still has its grace to end; past that, whatever holds
  // the output is out of a stop's reach.
  if (streams_[0].open || streams_[1].open) io.wake_at(std::chrono::steady_clock::now() + setup_.leftover_wait);
}

void SessionOutput::on_timer(platform::ChildIo&) {
  if (closed_ || !setup_.events || !(streams_[0].open || streams_[1].open)) return;
  // Written to the session's standard error after its exit notice when
  // something its process started still holds its output open: a process
  // that left the session's process group, which a stop does not reach.
  setup_.events->emit(std::string(kLogEvent),
                      log_line_json_text({id_, "stderr", std::string(platform::text(platform::Text::LeftoverNote))}));
}

void SessionOutput::cut_off(platform::ChildIo& io) {
  closed_ = true;
  io.close_output();
  // Nothing more of it is shown, not even what was held back.
  for (StreamState& s : streams_) {
    s.open = false;
    s.held = false;
    s.run = s.buffers->next(s.source, 0, 0);
  }
  notify_if_due(io);
}

}  // namespace kx
