#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/records.h"
#include "core/events.h"
#include "core/sessions/event_gate.h"
#include "core/sessions/line_assembler.h"
#include "platform/child_io.h"
#include "platform/process.h"

namespace kx {

struct SessionTable;

// The output side and the end of one session, served by the I/O thread that
// watches every session: it cuts each stream into lines and hands the lines
// of every read to the event sink as one run, marks the session ended when
// its process ends, and sends the session's one exit notice once everything
// the process wrote has been handed over, so the notice never overtakes the
// session's own lines. Nothing here waits: when the sink is full, reading
// that stream pauses (its data waits in the pipe, and the process's writes
// wait once the pipe is full) until the sink has room, while every other
// session goes on.
class SessionOutput final : public platform::ChildIoHandler, public std::enable_shared_from_this<SessionOutput> {
 public:
  struct Setup {
    std::shared_ptr<platform::Child> child;
    std::shared_ptr<SessionTable> table;
    // Without a gate nothing is sent (a session with nobody to tell).
    std::shared_ptr<EventGate> events;
    // How long the output may stay open after the exit notice before the
    // leftover note is written.
    std::chrono::milliseconds leftover_wait{4000};
  };
  explicit SessionOutput(Setup setup);

  // Before the watch starts: the session's id and its watch.
  void set_session(std::uint32_t id, std::weak_ptr<platform::ChildIo> io);

  // Kestrix asked the process to end: its end is reported as stopped.
  std::atomic<bool> stop_requested{false};

  // Any thread: the session was cleared. Its output is cut off at once and
  // its pipes closed, whoever still holds the other ends; the exit notice
  // still goes out, once.
  void close();

  void on_output(platform::ChildIo& io, platform::Stream stream, std::string_view bytes) override;
  void on_stream_end(platform::ChildIo& io, platform::Stream stream) override;
  void on_exit(platform::ChildIo& io) override;
  void on_timer(platform::ChildIo& io) override;

 private:
  struct StreamState {
    LogSource source;
    std::string prefix;  // every payload of the stream starts with it
    std::shared_ptr<LogBuffers> buffers = std::make_shared<LogBuffers>();
    LineAssembler lines;
    LogLines run;       // lines not handed over yet
    bool held = false;  // the sink refused `run`: reading is paused until it takes it
    bool open = true;   // the pipe is still read (not ended, not cut off)
    // Once the process has ended: how many bytes of what it wrote are still
    // to be read from the pipe.
    std::optional<std::size_t> left;
  };

  StreamState& state(platform::Stream stream) { return streams_[static_cast<std::size_t>(stream)]; }
  void add_line(StreamState& s, std::string_view line);
  void feed(StreamState& s, std::string_view bytes);
  // Hands the run over, or holds it and pauses the stream when the sink is full.
  void flush(platform::ChildIo& io, platform::Stream stream);
  // The sink has room again: hands over what was held and reads on.
  void retry(platform::ChildIo& io);
  void cut_off(platform::ChildIo& io);
  // Everything the ended process wrote on this stream has been handed over.
  bool caught_up(const StreamState& s) const { return !s.held && (!s.open || (s.left && *s.left == 0)); }
  void notify_if_due(platform::ChildIo& io);

  Setup setup_;
  std::uint32_t id_ = 0;
  std::weak_ptr<platform::ChildIo> io_;
  std::array<StreamState, 2> streams_;
  std::optional<ExitNotice> notice_;
  bool notified_ = false;
  bool closed_ = false;
};

}  // namespace kx
