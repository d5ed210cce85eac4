#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/process_identity.h"

namespace kx::platform {

// The output streams of a child.
enum class Stream : std::uint8_t { kOut = 0, kErr = 1 };

class ChildIo;

// What the I/O thread reports about one watched child. Every call comes on
// that one thread, one at a time, for every child this process watches: a
// handler must never wait in here (it would hold up all the others), so
// whatever cannot go on now is paused and resumed later.
class ChildIoHandler {
 public:
  virtual ~ChildIoHandler() = default;
  // Bytes the child wrote on the stream, in order; the view lasts until return.
  virtual void on_output(ChildIo& io, Stream stream, std::string_view bytes) = 0;
  // The stream has ended (every holder of its write end closed it) or
  // reading it failed: nothing more comes from it.
  virtual void on_stream_end(ChildIo& io, Stream stream) = 0;
  // The child has ended: its status is there to collect without waiting, and
  // everything it wrote is in its pipes. Once per child.
  virtual void on_exit(ChildIo& io) = 0;
  // The time set with ChildIo::wake_at has come.
  virtual void on_timer(ChildIo& io) = 0;
};

// One child's two output pipes and its end, watched by the I/O thread: one
// thread for every child of the process, started on first use, which waits
// in the system (epoll on Linux, a completion port on Windows) and wakes only
// when a pipe has data, a child ends, something is posted to it, or a timer
// set here comes due. The watch lasts until both streams have ended (or were
// closed) and the child has ended; the I/O thread then lets go of it.
class ChildIo {
 public:
  virtual ~ChildIo() = default;

  // Any thread: runs `work` on the I/O thread, in the order posted. Work
  // posted after the watch has finished is dropped.
  virtual void post(std::move_only_function<void(ChildIo&)> work) = 0;

  // The rest only on the I/O thread (in a handler call or posted work).
  // Reading the stream stops until resume(); its data waits in the pipe.
  virtual void pause(Stream stream) = 0;
  virtual void resume(Stream stream) = 0;
  // How many bytes the stream's pipe holds now (0 once it is closed).
  virtual std::expected<std::size_t, std::string> available(Stream stream) = 0;
  // Stops reading both streams for good and closes the pipes: the child's
  // next write fails for want of a reader. Its end is still reported.
  virtual void close_output() = 0;
  // One timer per watch: on_timer is called once this time has come (a
  // later call replaces the time).
  virtual void wake_at(std::chrono::steady_clock::time_point when) = 0;
};

// Watches the child's output pipes (taken from it) and its end. Nothing is
// read, and no handler call is made, before start(). The child stays alive
// as long as the watch. The error is the system error text (such as no
// thread for the I/O loop).
std::expected<std::shared_ptr<ChildIo>, std::string> watch_child(std::shared_ptr<Child> child,
                                                                 std::shared_ptr<ChildIoHandler> handler);

// Starts a watch made by watch_child (any thread).
void start_watch(const std::shared_ptr<ChildIo>& io);

// The number of watches the I/O thread holds now (for measurements and tests).
std::size_t watched_children();

// Any thread: runs `work` once on the I/O thread when `when` has come (at
// once when it has passed). Like a handler, it must never wait. The error is
// the system error text when the I/O thread cannot start; `work` is then
// dropped without running.
std::expected<void, std::string> run_at(std::chrono::steady_clock::time_point when,
                                        std::move_only_function<void()> work);

// A watch on the end of a process that is not our child (see watch_process).
// Letting go of it ends the watch: its end is no longer reported, though a
// report already on its way to the I/O thread may still come.
class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
};

// How the end of a process that is not our child is noticed.
enum class EndCheck : std::uint8_t {
  // Through the system (a pidfd on Linux, the process handle on Windows),
  // falling back to kLook where the system refuses.
  kSystem,
  // By looking at the process's identity on the I/O thread's timer every
  // `look_interval`: no thread of its own, but a wake-up each time.
  kLook,
};

// Watches the process `pid`, as long as it is the process `identity`
// describes, and calls `on_end` once on the I/O thread when it has ended (at
// once when that process is no longer there: its id may have passed to
// another, which is never taken for it). The error is the system error text
// (no thread for the I/O loop).
std::expected<std::unique_ptr<ProcessWatch>, std::string> watch_process(
    std::uint32_t pid, const ProcessIdentity& identity, std::move_only_function<void()> on_end,
    EndCheck how = EndCheck::kSystem, std::chrono::milliseconds look_interval = std::chrono::seconds(1));

// The number of processes watched with watch_process now (for tests).
std::size_t watched_processes();

}  // namespace kx::platform
