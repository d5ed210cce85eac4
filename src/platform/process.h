#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kx::platform {

// How a child process is started. Every child: started by full path (never
// searched for by name), one argument per element, standard input from the null
// device, standard output and standard error on two pipes, the environment
// inherited (but for the variables `env` sets), in its own session, and no
// descriptor of ours leaks into it.
struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Working directory; inherited when empty.
  std::filesystem::path cwd;
  // Variables set for this child alone, over what it inherits; this
  // process's own environment is not touched, so children started at the
  // same time each get their own. A name given twice takes its last value.
  // Names compare as the system compares them: exactly on POSIX, without
  // regard to case on Windows. A name that is empty or holds '=' is refused
  // with the system's invalid-argument text, a NUL anywhere with the
  // NUL-argument text.
  std::vector<std::pair<std::string, std::string>> env;
};

// What a finished short-lived child left behind.
struct Captured {
  std::string out;
  std::string err;
  std::uint32_t exit_code = 0;
  // Set when the stream went on beyond the bytes kept (the rest was read and dropped).
  bool out_cut = false;
  bool err_cut = false;
};

// How much of a tool's answer is kept in memory, per stream.
inline constexpr std::size_t kMaxCapturedBytes = std::size_t{16} << 20;

// A request from one thread to another to stop waiting for a child or a
// pipe. Once raised it stays raised; it can be raised from any thread, any
// number of times, and is waited on together with what it cancels.
class CancelSignal {
 public:
  // An eventfd on Linux, a manual-reset event on Windows; -1 when the system
  // could not give one (then only the flag is set, and waits notice it late).
  using Native = std::intptr_t;

  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(); }
  Native native() const { return native_; }

 private:
  std::atomic<bool> raised_{false};
  Native native_ = -1;
};

// A run that was cancelled answers text(Text::Cancelled).

struct CaptureLimits {
  // Once it has passed, the child and everything in its process group are killed.
  std::chrono::milliseconds time_limit = std::chrono::seconds(20);
  std::size_t max_bytes = kMaxCapturedBytes;
  // When raised, the child and its process group are killed at once and the
  // run answers text(Text::Cancelled).
  const CancelSignal* cancel = nullptr;
};

// Starts the child, drains both pipes at the same time, and waits for its end.
// The call ends with the child: a process it left behind that still holds the
// pipes is read from only briefly (it stays quiet for 200 ms, or 500 ms have
// passed), then the child's process group is ended. Bytes beyond `max_bytes`
// are read and dropped. The error is the system error text, the NUL-argument
// text, time_limit_text when the limit passed, or text(Text::Cancelled).
std::expected<Captured, std::string> run_captured(const ProcessSpec& spec, const CaptureLimits& limits = {});

// "adb 未在 30 秒内结束，已终止": the program's file name and the limit.
std::string time_limit_text(const std::filesystem::path& program, std::chrono::milliseconds limit);

// "（输出超过 16 MB，其余部分未保留）": said where a cut answer ends.
std::string cut_output_text(std::size_t max_bytes);

// Read end of a child's output pipe; closes itself.
class PipeReader {
 public:
  // A file descriptor, or a Windows HANDLE; -1 is none on both.
  using Native = std::intptr_t;

  PipeReader() = default;
  explicit PipeReader(Native native) : fd_(native) {}
  PipeReader(PipeReader&& other) noexcept;
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  // Bytes read; 0 at the end of the stream. Blocks until data or the end, or
  // until `cancel` is raised, which also answers 0 (whatever the pipe holds).
  std::expected<std::size_t, std::string> read(std::span<char> buffer, const CancelSignal* cancel = nullptr);
  // The same, but also returns, with nullopt, when `wake` is raised before
  // any byte came (a raised `wake` answers at once).
  std::expected<std::optional<std::size_t>, std::string> read_or_wake(std::span<char> buffer,
                                                                      const CancelSignal* cancel,
                                                                      const CancelSignal* wake);
  // How many bytes the pipe holds now: reading that many never waits.
  std::expected<std::size_t, std::string> available();
  bool valid() const { return fd_ != -1; }
  void close();
  // Hands the descriptor (or handle) over to the caller, who closes it.
  Native release();

 private:
  Native fd_ = -1;
};

// A started long-running child. Its status, once collected, is remembered, so
// every later query answers the same; it is never signalled after that.
class Child {
 public:
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::uint32_t pid() const;

  // What a wait for the child's end waits on, owned by the child: a pidfd
  // on Linux (readable once the child has ended; -1 when the system has
  // none), the process handle on Windows.
  std::intptr_t end_handle() const;

  // The output pipes, to be handed to reader threads (each can be taken once).
  PipeReader take_stdout();
  PipeReader take_stderr();

  // Without blocking: nullopt while running, else the exit code (a child ended
  // by signal N reports 128+N). The error is the system error text.
  std::expected<std::optional<std::uint32_t>, std::string> try_wait();

  // Blocks until the child has ended and answers its exit code. Waiting takes
  // no lock: queries, signals and stops go on meanwhile.
  std::expected<std::uint32_t, std::string> wait();

  // How a child that is known to have ended ended. `killed`: a signal ended
  // it (POSIX), or an unhandled exception did (Windows, which reports that as
  // an exit code of error severity, 0xC0000000 to 0xCFFFFFFF, such as an
  // access violation's 0xC0000005). `signal`: the POSIX signal; 0 when it
  // exited by itself, and on Windows.
  struct EndCause {
    bool killed = false;
    int signal = 0;
  };
  EndCause end_cause() const;

  // The child leads a process group of its own (its session), which holds
  // whatever it starts unless that moves elsewhere. These signal the whole
  // group: SIGTERM asks it to end, SIGKILL ends it. Once the child has been
  // reaped its ids may belong to others, so nothing is signalled any more
  // (and both succeed).
  std::expected<void, std::string> terminate();
  std::expected<void, std::string> kill();

  // Ends the child and what it started, politely first: asks the group to end
  // (SIGTERM) and answers at once; what is still there after `grace` is
  // killed by a timer of the I/O thread (see run_at in child_io.h), whether
  // or not that thread watches the child. The ended child is not reaped
  // before then, so its group's id stays ours to signal, while queries
  // already answer its status. On Windows the child itself is terminated (exit code 1) at once.
  // A child that has already ended is left alone, and the stop succeeds.
  std::expected<void, std::string> stop(std::chrono::milliseconds grace);

  struct Impl;
  explicit Child(std::unique_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

// Starts a long-running child. It starts with SIGPIPE ignored, so output it
// writes once nobody reads its pipes (we ended) fails with EPIPE instead of
// ending it; for that, this process ignores SIGPIPE from then on as well.
std::expected<std::unique_ptr<Child>, std::string> spawn(const ProcessSpec& spec);

}  // namespace kx::platform
