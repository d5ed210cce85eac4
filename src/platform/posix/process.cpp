#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/child_io.h"
#include "platform/error.h"
#include "platform/posix/pidfd.h"
#include "platform/texts.h"

extern char** environ;

namespace kx::platform {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

struct Started {
  pid_t pid;
  Fd out;
  Fd err;
};

// How the child treats writes to its output pipes once nobody reads them.
enum class BrokenPipe {
  kDefault,  // SIGPIPE ends it, as for any program started from a shell
  kIgnored,  // it sees EPIPE on the write and goes on: it may outlive us
};

// A child can only be started with SIGPIPE ignored when it inherits that from
// us (a spawned child's handlers are reset, but an ignored signal stays
// ignored), so the first such start ignores SIGPIPE in this process too. Our
// own writes to a pipe nobody reads then fail with EPIPE, which every writer
// here treats as a failed write, instead of ending the program.
void ignore_sigpipe_here() {
  static const bool done = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
  }();
  (void)done;
}

// The child's environment when its start sets variables: ours, less every
// variable it names, then its variables (the last of a name given twice).
std::expected<std::vector<std::string>, std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> set;
  for (auto it = spec.env.rbegin(); it != spec.env.rend(); ++it) {
    const auto& [name, value] = *it;
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
      return std::unexpected(std::string(kNulInArgument));
    if (name.empty() || name.find('=') != std::string::npos) return std::unexpected(system_error_text(EINVAL));
    if (std::ranges::none_of(set, [&](const std::string& entry) { return entry.starts_with(name + '='); }))
      set.push_back(name + '=' + value);
  }
  const auto named = [&](std::string_view entry) {
    const auto name = entry.substr(0, entry.find('='));
    return std::ranges::any_of(spec.env, [&](const auto& variable) { return variable.first == name; });
  };
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!named(*entry)) merged.emplace_back(*entry);
  merged.insert(merged.end(), set.rbegin(), set.rend());
  return merged;
}

// Starts the child with both output pipes. Every descriptor we create is
// close-on-exec from birth, and the child closes everything above 2, so no
// pipe of one child can end up held by another.
std::expected<Started, std::string> start(const ProcessSpec& spec, BrokenPipe broken_pipe = BrokenPipe::kDefault) {
  for (const auto& arg : spec.args)
    if (arg.find('\0') != std::string::npos) return std::unexpected(std::string(kNulInArgument));
  if (spec.program.native().find('\0') != std::string::npos) return std::unexpected(std::string(kNulInArgument));
  if (spec.cwd.native().find('\0') != std::string::npos) return std::unexpected(std::string(kNulInArgument));
  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  if (!spec.env.empty()) {
    auto merged = child_environment(spec);
    if (!merged) return std::unexpected(merged.error());
    env_texts = std::move(*merged);
    for (auto& entry : env_texts) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(last_system_error_text());
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(last_system_error_text());
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) return std::unexpected(last_system_error_text());

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, null_in.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  // Own session: a terminal's Ctrl-C aimed at us does not reach the child.
  // Default signal dispositions and an empty mask, whatever this process set
  // (but SIGPIPE, when the child is to survive its reader).
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  if (broken_pipe == BrokenPipe::kIgnored) {
    ignore_sigpipe_here();
    sigdelset(&defaults, SIGPIPE);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(system_error_text(rc));
  return Started{pid, std::move(out_r), std::move(err_r)};
}

std::uint32_t wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_code_of(status);
}

// True once the child has ended, without reaping it: while it is an unreaped
// zombie its pid, and so its process group id, cannot be taken by anyone else.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;  // nothing left to wait for
  }
  return info.si_pid == pid;
}

// Ends the child's process group (it is the leader of its own session) and
// then reaps the child. Call only before the child is reaped.
std::uint32_t end_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  return wait_blocking(pid);
}

}  // namespace

CancelSignal::CancelSignal() : native_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
}

void CancelSignal::raise() {
  if (raised_.exchange(true)) return;
  // Readable from now on, for every poll that includes it: nobody reads it.
  if (native_ >= 0) {
    const std::uint64_t one = 1;
    while (::write(static_cast<int>(native_), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

std::expected<Captured, std::string> run_captured(const ProcessSpec& spec, const CaptureLimits& limits) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  auto started = start(spec);
  if (!started) return std::unexpected(started.error());
  const pid_t pid = started->pid;
  const auto deadline = Clock::now() + limits.time_limit;
  Captured result;
  Fd pidfd(posix::open_pidfd(pid));

  // Once the child has ended, a process it left behind (such as a daemon it
  // forked) may still hold the pipes open: read on while data comes, but stop
  // when they stay quiet, and in any case soon after the end.
  constexpr milliseconds kQuietAfterExit{200};
  constexpr milliseconds kDrainAfterExit{500};
  // Without a pidfd the end is noticed by asking now and then.
  constexpr milliseconds kExitCheck{50};

  const int cancel_fd = limits.cancel != nullptr ? static_cast<int>(limits.cancel->native()) : -1;
  pollfd fds[4] = {{started->out.get(), POLLIN, 0},
                   {started->err.get(), POLLIN, 0},
                   {pidfd.get(), POLLIN, 0},
                   {cancel_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool* cut[2] = {&result.out_cut, &result.err_cut};
  bool open[2] = {true, true};
  bool exited = false;
  Clock::time_point drain_end{};
  char buffer[65536];

  const auto until = [](Clock::time_point end) {
    return std::max<long long>(0, std::chrono::ceil<milliseconds>(end - Clock::now()).count());
  };

  while (true) {
    if (limits.cancel != nullptr && limits.cancel->raised()) {
      end_group_and_reap(pid);
      return std::unexpected(std::string(text(Text::Cancelled)));
    }
    if (!exited && Clock::now() >= deadline) {
      end_group_and_reap(pid);
      return std::unexpected(time_limit_text(spec.program, limits.time_limit));
    }
    if (exited && (!(open[0] || open[1]) || Clock::now() >= drain_end)) break;
    fds[0].fd = open[0] ? started->out.get() : -1;
    fds[1].fd = open[1] ? started->err.get() : -1;
    fds[2].fd = (pidfd.get() >= 0 && !exited) ? pidfd.get() : -1;
    long long timeout = exited ? std::min<long long>(kQuietAfterExit.count(), until(drain_end)) : until(deadline);
    if (!exited && pidfd.get() < 0) timeout = std::min<long long>(timeout, kExitCheck.count());
    // Without its descriptor a cancel is noticed by asking now and then.
    if (limits.cancel != nullptr && cancel_fd < 0) timeout = std::min<long long>(timeout, kExitCheck.count());
    const int n = ::poll(fds, 4, static_cast<int>(timeout));
    if (n < 0 && errno != EINTR) {
      // Polling itself failed: nothing more can be read; wait for the end as such.
      open[0] = open[1] = false;
    }
    if (n == 0 && exited) break;  // quiet since the end
    for (int i = 0; n > 0 && i < 2; ++i) {
      if (!open[i] || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        const std::size_t room = limits.max_bytes - std::min(limits.max_bytes, sinks[i]->size());
        const std::size_t keep = std::min(room, static_cast<std::size_t>(got));
        sinks[i]->append(buffer, keep);
        if (keep < static_cast<std::size_t>(got)) *cut[i] = true;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        open[i] = false;
      }
    }
    const bool ended = pidfd.get() >= 0 ? (n > 0 && (fds[2].revents & POLLIN) != 0) : has_exited(pid);
    if (!exited && (ended || (!(open[0] || open[1]) && has_exited(pid)))) {
      exited = true;
      drain_end = Clock::now() + kDrainAfterExit;
    }
  }
  // Whatever the child left in its group is ended with it.
  result.exit_code = end_group_and_reap(pid);
  return result;
}

// ---------------------------------------------------------------------------

PipeReader::PipeReader(PipeReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  close();
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

PipeReader::~PipeReader() {
  close();
}

void PipeReader::close() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
  fd_ = -1;
}

PipeReader::Native PipeReader::release() {
  return std::exchange(fd_, -1);
}

std::expected<std::size_t, std::string> PipeReader::read(std::span<char> buffer, const CancelSignal* cancel) {
  auto got = read_or_wake(buffer, cancel, nullptr);
  if (!got) return std::unexpected(got.error());
  return got->value_or(0);
}

namespace {

// Reads what is there, without waiting (the descriptor itself blocks).
std::expected<std::size_t, std::string> read_ready(int fd, std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_system_error_text());
  }
}

}  // namespace

std::expected<std::optional<std::size_t>, std::string> PipeReader::read_or_wake(std::span<char> buffer,
                                                                                const CancelSignal* cancel,
                                                                                const CancelSignal* wake) {
  if (fd_ < 0) return 0;
  while (cancel != nullptr || wake != nullptr) {
    if (cancel != nullptr && cancel->raised()) return 0;
    if (wake != nullptr && wake->raised()) return std::nullopt;
    // Waits for data, the end, or a signal, whichever comes first. A signal
    // without its descriptor is noticed by asking now and then.
    const int cancel_fd = cancel != nullptr ? static_cast<int>(cancel->native()) : -1;
    const int wake_fd = wake != nullptr ? static_cast<int>(wake->native()) : -1;
    const bool blind = (cancel != nullptr && cancel_fd < 0) || (wake != nullptr && wake_fd < 0);
    pollfd fds[3] = {{static_cast<int>(fd_), POLLIN, 0}, {cancel_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = ::poll(fds, 3, blind ? 100 : -1);
    if (n < 0 && errno != EINTR) return std::unexpected(last_system_error_text());
    if (cancel != nullptr && cancel->raised()) return 0;
    if (n > 0 && fds[0].revents != 0) break;
  }
  return read_ready(static_cast<int>(fd_), buffer);
}

std::expected<std::size_t, std::string> PipeReader::available() {
  if (fd_ < 0) return 0;
  int bytes = 0;
  if (::ioctl(static_cast<int>(fd_), FIONREAD, &bytes) != 0) return std::unexpected(last_system_error_text());
  return static_cast<std::size_t>(std::max(bytes, 0));
}

// ---------------------------------------------------------------------------

struct Child::Impl {
  pid_t pid = -1;
  Fd pidfd;  // readable once the child has ended (it stays valid after reaping)
  PipeReader out;
  PipeReader err;
  std::mutex mutex;                     // orders reaping against signalling
  std::optional<std::uint32_t> status;  // the exit code, once the child has ended
  int end_signal = 0;                   // the signal that ended it, if one did
  bool reaped = false;                  // the pid (and group id) may then belong to someone else
  int reap_holds = 0;                   // while > 0, an ended child stays a zombie

  // Looks for the end without blocking (or blocking, with block), under the
  // mutex. Reaps only when nobody holds reaping back.
  std::expected<void, std::string> collect(bool block) {
    if (status) return {};
    siginfo_t info{};
    int flags = WEXITED | (block ? 0 : WNOHANG) | (reap_holds > 0 ? WNOWAIT : 0);
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid), &info, flags);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(last_system_error_text());
    if (info.si_pid == 0) return {};  // still running
    end_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
    status = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                        : 128u + static_cast<std::uint32_t>(info.si_status);
    reaped = reap_holds == 0;
    return {};
  }

  // While held, an ended child is not reaped: its status is known (queries
  // answer it) but it stays a zombie, which keeps its group's id ours, so the
  // group can still be signalled. The last release reaps it.
  void release_reaping() {
    if (reap_holds > 0) --reap_holds;
    if (reap_holds == 0 && status && !reaped) {
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
    }
  }

  // While the child is not reaped its pid, and with it its group's id,
  // cannot be reused, so the group is ours to signal. After that it is
  // never signalled again.
  std::expected<void, std::string> signal_group(int signal) {
    if (reaped) return {};
    if (::kill(-pid, signal) == 0 || errno == ESRCH) return {};
    return std::unexpected(last_system_error_text());
  }
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Child::~Child() = default;

std::uint32_t Child::pid() const {
  return static_cast<std::uint32_t>(impl_->pid);
}

std::intptr_t Child::end_handle() const {
  return impl_->pidfd.get();
}

PipeReader Child::take_stdout() {
  return std::move(impl_->out);
}
PipeReader Child::take_stderr() {
  return std::move(impl_->err);
}

std::expected<std::optional<std::uint32_t>, std::string> Child::try_wait() {
  std::lock_guard lock(impl_->mutex);
  if (auto done = impl_->collect(false); !done) return std::unexpected(done.error());
  return impl_->status;
}

std::expected<std::uint32_t, std::string> Child::wait() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->status) return *impl_->status;
  }
  // Wait for the end without the lock (and without reaping), so that the
  // child can still be signalled meanwhile; then collect it as usual.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(impl_->mutex);
  if (auto done = impl_->collect(true); !done) return std::unexpected(done.error());
  return *impl_->status;
}

std::expected<void, std::string> Child::terminate() {
  std::lock_guard lock(impl_->mutex);
  return impl_->signal_group(SIGTERM);
}

std::expected<void, std::string> Child::kill() {
  std::lock_guard lock(impl_->mutex);
  return impl_->signal_group(SIGKILL);
}

Child::EndCause Child::end_cause() const {
  std::lock_guard lock(impl_->mutex);
  return {.killed = impl_->end_signal != 0, .signal = impl_->end_signal};
}

std::expected<void, std::string> Child::stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(impl_->mutex);
    // Reaping is held back from before the first signal until the last: the
    // unreaped child keeps its group's id from going to anyone else.
    ++impl_->reap_holds;
    if (auto asked = impl_->signal_group(SIGTERM); !asked) {
      impl_->release_reaping();
      return asked;
    }
  }
  // The grace runs on the I/O thread's timer (no thread of its own) and
  // shares the child's state, so the child object may go before it ends.
  // Nothing there waits: the kill is a signal, and the release reaps only a
  // child whose end is already known.
  auto timed = run_at(std::chrono::steady_clock::now() + grace, [impl = impl_] {
    std::lock_guard lock(impl->mutex);
    (void)impl->signal_group(SIGKILL);
    impl->release_reaping();
  });
  if (!timed) {
    // No I/O thread for the grace: what ignores the request keeps running,
    // and the child is reaped as usual.
    std::lock_guard lock(impl_->mutex);
    impl_->release_reaping();
  }
  return {};
}

std::expected<std::unique_ptr<Child>, std::string> spawn(const ProcessSpec& spec) {
  // A long-running child outlives us: its output after we have gone must not
  // end it (its pipes then have no reader).
  auto started = start(spec, BrokenPipe::kIgnored);
  if (!started) return std::unexpected(started.error());
  auto impl = std::make_unique<Child::Impl>();
  impl->pid = started->pid;
  // Opened before anything can reap the child, so it is the child's own.
  impl->pidfd.reset(posix::open_pidfd(started->pid));
  impl->out = PipeReader(started->out.release());
  impl->err = PipeReader(started->err.release());
  return std::make_unique<Child>(std::move(impl));
}

}  // namespace kx::platform
