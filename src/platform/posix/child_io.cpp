#include "platform/child_io.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/io_loop_parts.h"
#include "platform/posix/pidfd.h"

namespace kx::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Loop;
class Watch;
class ProcessEnd;

// Whatever the loop waits on for someone: a child's watch, or the end of a
// process that is not our child.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void on_event(int kind) = 0;
};

// What an epoll event names: one of a watch's pipes, or its end.
struct Source {
  Waiter* waiter = nullptr;
  int kind = 0;  // 0 standard output, 1 standard error, 2 the child's end
};

// The one I/O thread and what it serves. It lives as long as the process:
// its thread is never joined, and watches may be added until the end.
class Loop {
 public:
  static std::expected<Loop*, std::string> get();

  int epoll() const { return epoll_; }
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
  std::expected<void, std::string> open();
  void run();
  void run_posted();

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd: readable while work is posted
  io_loop::Posted posted_;
  // Only the I/O thread touches these.
  io_loop::Held<Watch*, Watch> watches_;
  io_loop::Held<std::uint64_t, ProcessEnd> ends_;
  std::vector<std::shared_ptr<void>> dropped_;  // freed once the events in hand are done
  io_loop::Timers<Watch> timers_;
};

class Watch final : public ChildIo, public Waiter, public std::enable_shared_from_this<Watch> {
 public:
  Watch(Loop& loop, std::shared_ptr<Child> child, std::shared_ptr<ChildIoHandler> handler, int out, int err)
      : loop_(loop), child_(std::move(child)), handler_(std::move(handler)), pipes_{out, err} {
    for (int kind : {0, 1, 2}) sources_[kind] = {this, kind};
  }
  ~Watch() override {
    for (int& fd : pipes_)
      if (fd >= 0) ::close(fd);
  }

  void post(std::move_only_function<void(ChildIo&)> work) override {
    loop_.post([self = shared_from_this(), work = std::move(work)]() mutable {
      if (self->finished()) return;
      work(*self);
      self->finish_if_done();
    });
  }

  void pause(Stream stream) override {
    const int s = static_cast<int>(stream);
    if (paused_[s] || pipes_[s] < 0) return;
    paused_[s] = true;
    // Out of the set, not just uninterested: a hung-up pipe is reported
    // whatever it is asked for, and would wake the loop again and again.
    ::epoll_ctl(loop_.epoll(), EPOLL_CTL_DEL, pipes_[s], nullptr);
  }

  void resume(Stream stream) override {
    const int s = static_cast<int>(stream);
    if (!paused_[s]) return;
    paused_[s] = false;
    if (pipes_[s] >= 0 && !watch_fd(pipes_[s], s)) end_stream(s, true);
  }

  std::expected<std::size_t, std::string> available(Stream stream) override {
    const int fd = pipes_[static_cast<int>(stream)];
    if (fd < 0) return 0;
    int bytes = 0;
    if (::ioctl(fd, FIONREAD, &bytes) != 0) return std::unexpected(last_system_error_text());
    return static_cast<std::size_t>(std::max(bytes, 0));
  }

  void close_output() override {
    for (int s : {0, 1}) end_stream(s, false);
  }

  void wake_at(Clock::time_point when) override { loop_.timers().set(this, timer_, when); }

  // Starts watching (on the I/O thread).
  void arm() {
    for (int s : {0, 1})
      if (!watch_fd(pipes_[s], s)) end_stream(s, true);
    const int end = static_cast<int>(child_->end_handle());
    if (end < 0 || !watch_fd(end, 2)) wait_on_thread();
    finish_if_done();
  }

  // An event for one of its sources (on the I/O thread).
  void on_event(int kind) override {
    if (finished_) return;
    if (kind == 2) {
      ::epoll_ctl(loop_.epoll(), EPOLL_CTL_DEL, static_cast<int>(child_->end_handle()), nullptr);
      ended();
    } else {
      read_stream(kind);
    }
    finish_if_done();
  }

  // The child has ended (on the I/O thread).
  void ended() {
    if (exited_) return;
    exited_ = true;
    handler_->on_exit(*this);
  }

  void on_timer() {
    timer_.reset();
    if (finished_) return;
    handler_->on_timer(*this);
    finish_if_done();
  }

  bool finished() const { return finished_; }

  // After a handler call or posted work: lets go once nothing is left to watch.
  void finish_if_done() {
    if (finished_ || !exited_ || pipes_[0] >= 0 || pipes_[1] >= 0) return;
    finished_ = true;
    loop_.timers().set(this, timer_, std::nullopt);
    loop_.drop(this);
  }

 private:
  bool watch_fd(int fd, int kind) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &sources_[kind];
    return ::epoll_ctl(loop_.epoll(), EPOLL_CTL_ADD, fd, &event) == 0;
  }

  // Without a pidfd (an old kernel) the end is waited for on a thread of the
  // child's own, which hands it to the loop.
  void wait_on_thread() {
    try {
      std::thread([child = child_, self = shared_from_this()] {
        (void)child->wait();
        self->post([](ChildIo& io) { static_cast<Watch&>(io).ended(); });
      }).detach();
    } catch (const std::system_error&) {
      // Nothing can wait for it: its end is never reported (listing still notices it).
    }
  }

  void read_stream(int s) {
    if (pipes_[s] < 0 || paused_[s]) return;
    // One read per readiness: every ready pipe gets its turn before any
    // gets a second, so a flooding child cannot starve a quiet one.
    const ssize_t got = ::read(pipes_[s], buffer_.get(), kBufferSize);
    if (got > 0) {
      handler_->on_output(*this, static_cast<Stream>(s),
                          std::string_view(buffer_.get(), static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      end_stream(s, true);
    }
  }

  void end_stream(int s, bool tell) {
    if (pipes_[s] < 0) return;
    if (!paused_[s]) ::epoll_ctl(loop_.epoll(), EPOLL_CTL_DEL, pipes_[s], nullptr);
    ::close(pipes_[s]);
    pipes_[s] = -1;
    if (tell) handler_->on_stream_end(*this, static_cast<Stream>(s));
  }

  // Large reads: a flood costs one system call per 64 KiB. The buffer is
  // shared by every watch: only the I/O thread reads, one read at a time.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static inline const std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);

  Loop& loop_;
  std::shared_ptr<Child> child_;
  std::shared_ptr<ChildIoHandler> handler_;
  int pipes_[2];
  bool paused_[2] = {false, false};
  bool exited_ = false;
  bool finished_ = false;
  Source sources_[3];
  std::optional<Clock::time_point> timer_;
};

std::expected<Loop*, std::string> Loop::get() {
  static std::mutex mutex;
  static Loop* loop = nullptr;
  std::lock_guard lock(mutex);
  if (loop != nullptr) return loop;
  // A loop that could not start is given up and tried again next time.
  auto made = std::unique_ptr<Loop>(new Loop());
  if (auto opened = made->open(); !opened) return std::unexpected(opened.error());
  try {
    std::thread([l = made.get()] { l->run(); }).detach();
  } catch (const std::system_error& e) {
    ::close(made->epoll_);
    ::close(made->wake_);
    return std::unexpected(std::string(e.what()));
  }
  loop = made.release();
  return loop;
}

std::expected<void, std::string> Loop::open() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return std::unexpected(last_system_error_text());
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;
  if (wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
    auto error = last_system_error_text();
    ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
    return std::unexpected(std::move(error));
  }
  return {};
}

void Loop::post(io_loop::Work work) {
  if (!posted_.push(std::move(work))) return;
  const std::uint64_t one = 1;
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Loop::adopt(std::shared_ptr<Watch> watch) {
  Watch* key = watch.get();
  if (watches_.add(key, std::move(watch))) key->arm();
}

void Loop::run_posted() {
  std::uint64_t ignored = 0;
  while (::read(wake_, &ignored, sizeof ignored) < 0 && errno == EINTR) {
  }
  posted_.run();
}

void Loop::run() {
  constexpr int kEvents = 64;
  epoll_event events[kEvents];
  while (true) {
    // No timer: wait for as long as it takes; nothing here wakes on its own.
    const auto wait = timers_.wait_ms();
    const int n = ::epoll_wait(epoll_, events, kEvents, wait ? static_cast<int>(*wait) : -1);
    for (int i = 0; i < n; ++i) {
      const auto* source = static_cast<const Source*>(events[i].data.ptr);
      if (source == nullptr)
        run_posted();
      else
        source->waiter->on_event(source->kind);
    }
    timers_.fire();
    dropped_.clear();
  }
}

// The end of a process that is not our child, through a pidfd: it becomes
// readable when that process ends, whoever its parent is. A kernel before
// 5.3, or a sandbox that forbids the call, gives none: the loop then looks
// at the process instead (see ProcessEndBase).
class ProcessEnd final : public io_loop::ProcessEndBase<Loop>, public Waiter {
 public:
  using ProcessEndBase::ProcessEndBase;
  ~ProcessEnd() override {
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  void open(EndCheck how) override {
    if (how == EndCheck::kSystem) {
      pidfd_ = posix::open_pidfd(static_cast<pid_t>(pid_));
      // No such process: it has ended. Any other refusal: look instead.
      if (pidfd_ < 0 && errno == ESRCH) gone_ = true;
    }
    // The descriptor names whichever process holds the id now. The identity
    // read after it is that process's as long as it still runs, and whether
    // it does is what the descriptor tells once it is watched: should it
    // have ended meanwhile (and the id passed on), it is readable at once.
    if (!still_there()) gone_ = true;
  }

  void arm() override {
    if (gone_) return ended();
    if (pidfd_ >= 0) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.ptr = &source_;
      if (::epoll_ctl(loop_.epoll(), EPOLL_CTL_ADD, pidfd_, &event) == 0) return;
      ::close(pidfd_);
      pidfd_ = -1;
    }
    look_later();
  }

  void on_event(int) override { ended(); }

 private:
  void stop_waiting() override {
    if (pidfd_ < 0) return;
    ::epoll_ctl(loop_.epoll(), EPOLL_CTL_DEL, pidfd_, nullptr);
    ::close(pidfd_);
    pidfd_ = -1;
  }

  int pidfd_ = -1;
  Source source_{this, 0};
};

}  // namespace

std::expected<std::shared_ptr<ChildIo>, std::string> watch_child(std::shared_ptr<Child> child,
                                                                 std::shared_ptr<ChildIoHandler> handler) {
  auto loop = Loop::get();
  if (!loop) return std::unexpected(loop.error());
  const int out = static_cast<int>(child->take_stdout().release());
  const int err = static_cast<int>(child->take_stderr().release());
  // The loop must never wait in a read.
  for (int fd : {out, err})
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::make_shared<Watch>(**loop, std::move(child), std::move(handler), out, err);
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
