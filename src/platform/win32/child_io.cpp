#include "platform/child_io.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/io_loop_parts.h"
#include "platform/win32/handle.h"

namespace kx::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Watch;
class ProcessEnd;

// Completion keys of the port.
constexpr ULONG_PTR kPosted = 1;        // work was posted (no OVERLAPPED)
constexpr ULONG_PTR kRead = 2;          // a pipe read finished (its OVERLAPPED is in a Pipe)
constexpr ULONG_PTR kEnded = 3;         // a child ended (the OVERLAPPED pointer is its Watch)
constexpr ULONG_PTR kProcessEnded = 4;  // a watched process ended (the OVERLAPPED pointer is its number)

// The one I/O thread and its completion port. It lives as long as the
// process: its thread is never joined, and watches may be added until the end.
class Loop {
 public:
  static std::expected<Loop*, std::string> get();

  HANDLE port() const { return port_.get(); }
  // Any thread.
  void post(io_loop::Work work);
  // The rest only on the I/O thread.
  io_loop::Timers<Watch>& timers() { return timers_; }
  void adopt(std::shared_ptr<Watch> watch);
  void drop(Watch* watch) { watches_.release(watch, dropped_); }
  void hold_end(std::uint64_t number, std::shared_ptr<ProcessEnd> end) { ends_.add(number, std::move(end)); }
  void release_end(std::uint64_t number) { ends_.release(number, dropped_); }
  std::size_t count() const { return watches_.count(); }
  std::size_t held() const { return ends_.count(); }

 private:
  Loop() = default;
  void run();

  Handle port_;
  io_loop::Posted posted_;
  // Only the I/O thread touches these.
  io_loop::Held<Watch*, Watch> watches_;
  io_loop::Held<std::uint64_t, ProcessEnd> ends_;
  std::vector<std::shared_ptr<void>> dropped_;
  io_loop::Timers<Watch> timers_;
};

// One output pipe of a watched child, read with overlapped reads that finish
// on the port. The buffer belongs to the system while a read is under way,
// so a pipe is freed only once no read is.
struct Pipe {
  OVERLAPPED overlapped{};  // first: a finished read's OVERLAPPED is its Pipe
  HANDLE handle = nullptr;
  bool pending = false;
  bool paused = false;
  int index = 0;
  Watch* owner = nullptr;  // lives at least as long as any read of the pipe
  static constexpr DWORD kBufferSize = 64 * 1024;
  char buffer[kBufferSize];
};

class Watch final : public ChildIo, public std::enable_shared_from_this<Watch> {
 public:
  Watch(Loop& loop, std::shared_ptr<Child> child, std::shared_ptr<ChildIoHandler> handler, HANDLE out, HANDLE err)
      : loop_(loop), child_(std::move(child)), handler_(std::move(handler)) {
    pipes_[0] = std::make_unique<Pipe>();
    pipes_[1] = std::make_unique<Pipe>();
    pipes_[0]->handle = out;
    pipes_[1]->handle = err;
    pipes_[1]->index = 1;
    for (auto& pipe : pipes_) pipe->owner = this;
  }
  ~Watch() override {
    for (auto& pipe : pipes_)
      if (pipe->handle != nullptr) ::CloseHandle(pipe->handle);
    if (wait_ != nullptr) ::UnregisterWaitEx(wait_, nullptr);
  }

  void post(std::move_only_function<void(ChildIo&)> work) override {
    loop_.post([self = shared_from_this(), work = std::move(work)]() mutable {
      if (self->finished()) return;
      work(*self);
      self->finish_if_done();
    });
  }

  void pause(Stream stream) override { pipes_[static_cast<int>(stream)]->paused = true; }

  void resume(Stream stream) override {
    Pipe& pipe = *pipes_[static_cast<int>(stream)];
    if (!pipe.paused) return;
    pipe.paused = false;
    issue(pipe);
  }

  std::expected<std::size_t, std::string> available(Stream stream) override {
    const Pipe& pipe = *pipes_[static_cast<int>(stream)];
    if (pipe.handle == nullptr) return 0;
    DWORD bytes = 0;
    if (!::PeekNamedPipe(pipe.handle, nullptr, 0, nullptr, &bytes, nullptr)) {
      if (::GetLastError() != ERROR_BROKEN_PIPE) return std::unexpected(last_system_error_text());
      bytes = 0;  // ended and empty
    }
    // A read that has finished but whose bytes are still on their way
    // through the port holds some of what was written, too.
    if (pipe.pending && HasOverlappedIoCompleted(&pipe.overlapped))
      bytes += static_cast<DWORD>(pipe.overlapped.InternalHigh);
    return static_cast<std::size_t>(bytes);
  }

  void close_output() override {
    for (auto& pipe : pipes_) end_stream(*pipe, false);
  }

  void wake_at(Clock::time_point when) override { loop_.timers().set(this, timer_, when); }

  void arm() {
    for (auto& pipe : pipes_) {
      if (pipe->handle == nullptr) continue;
      if (::CreateIoCompletionPort(pipe->handle, loop_.port(), kRead, 0) == nullptr)
        end_stream(*pipe, true);
      else
        issue(*pipe);
    }
    // The end is waited for by the system's thread pool, which tells the port.
    if (!::RegisterWaitForSingleObject(&wait_, reinterpret_cast<HANDLE>(child_->end_handle()), &Watch::on_end, this,
                                       INFINITE, WT_EXECUTEONLYONCE)) {
      wait_ = nullptr;
      // Nothing can wait for it: its end is never reported (listing still notices it).
    }
    finish_if_done();
  }

  // A read of one of its pipes finished (on the I/O thread).
  void read_done(Pipe& pipe, bool ok, DWORD bytes) {
    pipe.pending = false;
    if (pipe.handle == nullptr) {
      finish_if_done();  // cut off: the read was given up
      return;
    }
    if (!ok) {
      // Broken pipe: every writer has gone. Anything else ends the stream too.
      end_stream(pipe, true);
    } else {
      if (bytes > 0) handler_->on_output(*this, static_cast<Stream>(pipe.index), std::string_view(pipe.buffer, bytes));
      if (pipe.handle != nullptr) issue(pipe);
    }
    finish_if_done();
  }

  void ended() {
    if (exited_) return;
    exited_ = true;
    handler_->on_exit(*this);
    finish_if_done();
  }

  void on_timer() {
    timer_.reset();
    if (finished_) return;
    handler_->on_timer(*this);
    finish_if_done();
  }

  bool finished() const { return finished_; }

  void finish_if_done() {
    if (finished_ || !exited_) return;
    for (const auto& pipe : pipes_)
      if (pipe->handle != nullptr || pipe->pending) return;
    finished_ = true;
    loop_.timers().set(this, timer_, std::nullopt);
    loop_.drop(this);
  }

 private:
  static void CALLBACK on_end(void* context, BOOLEAN) {
    auto* watch = static_cast<Watch*>(context);
    // The watch stays until its end has been handled on the I/O thread.
    ::PostQueuedCompletionStatus(watch->loop_.port(), 0, kEnded, reinterpret_cast<OVERLAPPED*>(watch));
  }

  // Starts the next read unless one is under way or reading is paused.
  void issue(Pipe& pipe) {
    if (pipe.handle == nullptr || pipe.pending || pipe.paused) return;
    pipe.overlapped = OVERLAPPED{};
    // Finished at once or later, the read's end comes through the port.
    if (::ReadFile(pipe.handle, pipe.buffer, Pipe::kBufferSize, nullptr, &pipe.overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      pipe.pending = true;
      return;
    }
    end_stream(pipe, true);  // broken pipe: the writers have all gone
  }

  void end_stream(Pipe& pipe, bool tell) {
    if (pipe.handle == nullptr) return;
    // A read under way is given up; its buffer is ours again once its end
    // has come through the port.
    if (pipe.pending) ::CancelIoEx(pipe.handle, &pipe.overlapped);
    ::CloseHandle(pipe.handle);
    pipe.handle = nullptr;
    if (tell) handler_->on_stream_end(*this, static_cast<Stream>(pipe.index));
  }

  Loop& loop_;
  std::shared_ptr<Child> child_;
  std::shared_ptr<ChildIoHandler> handler_;
  std::unique_ptr<Pipe> pipes_[2];
  HANDLE wait_ = nullptr;
  bool exited_ = false;
  bool finished_ = false;
  std::optional<Clock::time_point> timer_;
};

std::expected<Loop*, std::string> Loop::get() {
  static std::mutex mutex;
  static Loop* loop = nullptr;
  std::lock_guard lock(mutex);
  if (loop != nullptr) return loop;
  auto made = std::unique_ptr<Loop>(new Loop());
  made->port_.reset(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!made->port_) return std::unexpected(last_system_error_text());
  try {
    std::thread([l = made.get()] { l->run(); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  loop = made.release();
  return loop;
}

void Loop::post(io_loop::Work work) {
  if (posted_.push(std::move(work))) ::PostQueuedCompletionStatus(port_.get(), 0, kPosted, nullptr);
}

void Loop::adopt(std::shared_ptr<Watch> watch) {
  Watch* key = watch.get();
  if (watches_.add(key, std::move(watch))) key->arm();
}

// The end of a process that is not our child, through a handle on it (which
// also keeps its id from passing to another process while held) and a
// thread-pool wait on that handle that tells the port, as for a child. A
// process out of our reach gives no such handle: the loop then looks at the
// process instead (see ProcessEndBase).
class ProcessEnd final : public io_loop::ProcessEndBase<Loop> {
 public:
  using ProcessEndBase::ProcessEndBase;
  ~ProcessEnd() override { stop_waiting(); }

  void open(EndCheck how) override {
    if (how == EndCheck::kSystem) {
      process_.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid_));
      // No such process: it has ended. Any other refusal: look instead.
      if (!process_ && ::GetLastError() == ERROR_INVALID_PARAMETER) gone_ = true;
    }
    // With the handle held the id stays that process's, so the identity
    // read here is the one of the process the handle waits for.
    if (!still_there()) gone_ = true;
  }

  void arm() override {
    if (gone_) return ended();
    if (process_ && ::RegisterWaitForSingleObject(&wait_, process_.get(), &ProcessEnd::on_signalled,
                                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(number_)),
                                                  INFINITE, WT_EXECUTEONLYONCE))
      return;
    wait_ = nullptr;
    look_later();
  }

 private:
  static void CALLBACK on_signalled(void* context, BOOLEAN) {
    // Only the number travels: the loop finds the watch by it, if it still holds it.
    if (const auto loop = Loop::get())
      ::PostQueuedCompletionStatus((*loop)->port(), 0, kProcessEnded, static_cast<OVERLAPPED*>(context));
  }

  void stop_waiting() override {
    // Without waiting for a callback under way: it only posts the number.
    if (wait_ != nullptr) ::UnregisterWaitEx(wait_, nullptr);
    wait_ = nullptr;
    process_.reset();
  }

  Handle process_;
  HANDLE wait_ = nullptr;
};

void Loop::run() {
  while (true) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const auto wait = timers_.wait_ms();
    const BOOL ok = ::GetQueuedCompletionStatus(port_.get(), &bytes, &key, &overlapped,
                                                wait ? static_cast<DWORD>(*wait) : INFINITE);
    if (overlapped != nullptr && key == kRead) {
      Pipe* pipe = reinterpret_cast<Pipe*>(overlapped);
      pipe->owner->read_done(*pipe, ok != FALSE, bytes);
    } else if (overlapped != nullptr && key == kEnded) {
      if (auto* watch = watches_.find(reinterpret_cast<Watch*>(overlapped))) watch->ended();
    } else if (key == kProcessEnded) {
      if (auto* end = ends_.find(reinterpret_cast<std::uintptr_t>(overlapped))) end->ended();
    } else if (key == kPosted) {
      posted_.run();
    }
    timers_.fire();
    dropped_.clear();
  }
}

}  // namespace

std::expected<std::shared_ptr<ChildIo>, std::string> watch_child(std::shared_ptr<Child> child,
                                                                 std::shared_ptr<ChildIoHandler> handler) {
  auto loop = Loop::get();
  if (!loop) return std::unexpected(loop.error());
  const auto out = reinterpret_cast<HANDLE>(child->take_stdout().release());
  const auto err = reinterpret_cast<HANDLE>(child->take_stderr().release());
  return std::make_shared<Watch>(**loop, std::move(child), std::move(handler),
                                 out == INVALID_HANDLE_VALUE ? nullptr : out,
                                 err == INVALID_HANDLE_VALUE ? nullptr : err);
}

void start_watch(const std::shared_ptr<ChildIo>& io) {
  auto loop = Loop::get();
  if (!loop) return;
  (*loop)->post([l = *loop, watch = std::static_pointer_cast<Watch>(io)]() mutable { l->adopt(std::move(watch)); });
}

std::size_t watched_children() {
  auto loop = Loop::get();
  return loop ? (*loop)->count() : 0;
}

std::expected<void, std::string> run_at(Clock::time_point when, std::move_only_function<void()> work) {
  return io_loop::run_at<Loop>(when, std::move(work));
}

std::expected<std::unique_ptr<ProcessWatch>, std::string> watch_process(std::uint32_t pid,
                                                                        const ProcessIdentity& identity,
                                                                        std::move_only_function<void()> on_end,
                                                                        EndCheck how,
                                                                        std::chrono::milliseconds look_interval) {
  return io_loop::watch_process<Loop, ProcessEnd>(pid, identity, std::move(on_end), how, look_interval);
}

std::size_t watched_processes() {
  auto loop = Loop::get();
  return loop ? (*loop)->held() : 0;
}

}  // namespace kx::platform
