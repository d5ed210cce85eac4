#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/texts.h"
#include "platform/win32/command_line.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace kx::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr DWORD kPipeBufferSize = 64 * 1024;

struct Started {
  Handle process;
  Handle thread;
  DWORD pid = 0;
  Handle out;  // read ends, opened for overlapped reads
  Handle err;
};

std::unexpected<std::string> last_error() {
  return std::unexpected(last_system_error_text());
}

// One pipe for one of the child's output streams: our read end allows
// overlapped reads (so both streams and the child's end can be waited on
// together). Neither end is inheritable yet: see start().
struct Pipe {
  Handle read;
  Handle write;
};

std::expected<Pipe, std::string> make_pipe() {
  static std::atomic<std::uint64_t> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\kestrix-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  Pipe pipe;
  pipe.read.reset(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeBufferSize, 0, nullptr));
  if (!pipe.read) return last_error();
  pipe.write.reset(
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pipe.write) return last_error();
  return pipe;
}

// The list of handles the child may inherit, for STARTUPINFOEXW.
class InheritList {
 public:
  std::expected<void, std::string> init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return last_error();
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr))
      return last_error();
    return {};
  }
  ~InheritList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A variable's name in an environment entry "NAME=value"; entries for the
// drives' working folders ("=C:=C:\\work") start with their '='.
std::wstring_view entry_name(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The child's environment block when its start sets variables: ours, less
// every variable it names (in any case), plus its variables (the last of a
// name given twice), sorted by name without regard to case as the system
// keeps its own; each entry ends in a NUL, and one more ends the block.
std::expected<std::wstring, std::string> environment_block(const ProcessSpec& spec) {
  std::vector<std::wstring> entries;
  for (auto it = spec.env.rbegin(); it != spec.env.rend(); ++it) {
    const auto& [name, value] = *it;
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
      return std::unexpected(std::string(kNulInArgument));
    if (name.empty() || name.find('=') != std::string::npos)
      return std::unexpected(system_error_text(ERROR_INVALID_PARAMETER));
    std::wstring entry = wide(name) + L'=' + wide(value);
    if (std::ranges::none_of(entries,
                             [&](const std::wstring& e) { return same_name(entry_name(e), entry_name(entry)); }))
      entries.push_back(std::move(entry));
  }
  const std::size_t set = entries.size();
  wchar_t* inherited = ::GetEnvironmentStringsW();
  if (inherited == nullptr) return last_error();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const bool replaced =
        std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(set),
                    [&](const std::wstring& e) { return same_name(entry_name(e), entry_name(text)); });
    if (!replaced) entries.emplace_back(text);
  }
  ::FreeEnvironmentStringsW(inherited);
  std::ranges::stable_sort(entries, [](const std::wstring& a, const std::wstring& b) {
    const auto x = entry_name(a), y = entry_name(b);
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Starts the child: by full path, no console window, standard input from NUL,
// both outputs on pipes of their own, and no handle of ours but its own three
// inherited (so two children started at once never hold each other's pipes).
std::expected<Started, std::string> start(const ProcessSpec& spec) {
  for (const auto& arg : spec.args)
    if (arg.find('\0') != std::string::npos) return std::unexpected(std::string(kNulInArgument));
  if (has_nul(spec.program) || has_nul(spec.cwd)) return std::unexpected(std::string(kNulInArgument));
  std::wstring environment;
  if (!spec.env.empty()) {
    auto block = environment_block(spec);
    if (!block) return std::unexpected(block.error());
    environment = std::move(*block);
  }

  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  Handle null_in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_in) return last_error();

  HANDLE inherited[3] = {null_in.get(), out->write.get(), err->write.get()};
  InheritList inherit;
  if (auto made = inherit.init(inherited, 3); !made) return std::unexpected(made.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out->write.get();
  startup.StartupInfo.hStdError = err->write.get();
  startup.lpAttributeList = inherit.get();

  std::vector<std::wstring> args;
  args.reserve(spec.args.size());
  for (const auto& arg : spec.args) args.push_back(wide(arg));
  std::wstring line = command_line(spec.program.native(), args);

  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  {
    // The handle list keeps another child from inheriting these wherever the
    // system honours it. Besides, they are inheritable only while this lock
    // is held, from just before this child starts until they are closed, so
    // no other start of ours can ever see them so.
    static std::mutex starting;
    std::lock_guard lock(starting);
    for (HANDLE h : inherited) {
      if (!::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return last_error();
    }
    const BOOL ok = ::CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                     environment.empty() ? nullptr : environment.data(),
                                     spec.cwd.empty() ? nullptr : spec.cwd.c_str(), &startup.StartupInfo, &info);
    const DWORD error = ::GetLastError();
    // Our copies of the child's ends close here, so each pipe ends when the
    // child and whatever it handed them to have closed theirs.
    null_in.reset();
    out->write.reset();
    err->write.reset();
    if (!ok) return std::unexpected(system_error_text(static_cast<int>(error)));
  }
  return Started{Handle(info.hProcess), Handle(info.hThread), info.dwProcessId, std::move(out->read),
                 std::move(err->read)};
}

// The exit code of an ended process, read as the system reports it.
std::expected<std::uint32_t, std::string> exit_code(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return last_error();
  return static_cast<std::uint32_t>(code);
}

// Reads one pipe with overlapped reads, so that a single wait covers both
// pipes and the process.
class OverlappedReader {
 public:
  OverlappedReader(HANDLE pipe, std::string& sink, bool& cut, std::size_t max_bytes)
      : pipe_(pipe),
        sink_(sink),
        cut_(cut),
        max_bytes_(max_bytes),
        event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  OverlappedReader(const OverlappedReader&) = delete;
  OverlappedReader& operator=(const OverlappedReader&) = delete;
  ~OverlappedReader() { cancel(); }

  bool open() const { return open_; }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }

  // Starts the next read unless one is under way (or the stream has ended).
  void issue() {
    if (!open_ || pending_) return;
    if (!event_) {
      open_ = false;
      return;
    }
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ::ResetEvent(event_.get());
    // Completed at once or later, the event is set either way and complete()
    // collects the bytes.
    if (::ReadFile(pipe_, buffer_, sizeof buffer_, nullptr, &overlapped_) || ::GetLastError() == ERROR_IO_PENDING)
      pending_ = true;
    else
      open_ = false;  // broken pipe: the writers have all gone
  }

  // Takes the finished read's bytes (the event was set).
  void complete() {
    DWORD got = 0;
    pending_ = false;
    if (!::GetOverlappedResult(pipe_, &overlapped_, &got, FALSE)) {
      open_ = false;
      return;
    }
    const std::size_t room = max_bytes_ - std::min(max_bytes_, sink_.size());
    const std::size_t keep = std::min<std::size_t>(room, got);
    sink_.append(buffer_, keep);
    if (keep < got) cut_ = true;
  }

  // Stops a read under way and waits until the system has let go of the buffer.
  void cancel() {
    if (!pending_) return;
    DWORD ignored = 0;
    ::CancelIoEx(pipe_, &overlapped_);
    ::GetOverlappedResult(pipe_, &overlapped_, &ignored, TRUE);
    pending_ = false;
  }

 private:
  HANDLE pipe_;
  std::string& sink_;
  bool& cut_;
  std::size_t max_bytes_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool open_ = true;
  bool pending_ = false;
  char buffer_[kPipeBufferSize];
};

DWORD wait_ms(Clock::time_point end) {
  const auto left = std::chrono::ceil<milliseconds>(end - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

}  // namespace

CancelSignal::CancelSignal() : native_(reinterpret_cast<Native>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
  if (native_ == 0) native_ = -1;
}

CancelSignal::~CancelSignal() {
  if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

void CancelSignal::raise() {
  if (raised_.exchange(true)) return;
  if (native_ != -1) ::SetEvent(reinterpret_cast<HANDLE>(native_));
}

std::expected<Captured, std::string> run_captured(const ProcessSpec& spec, const CaptureLimits& limits) {
  auto started = start(spec);
  if (!started) return std::unexpected(started.error());
  const auto deadline = Clock::now() + limits.time_limit;
  Captured result;

  // Once the child has ended, a process it left behind (a daemon it started
  // and handed its outputs to) may still hold the pipes open: read on while
  // data comes, but stop when they stay quiet, and in any case soon after
  // the end.
  constexpr milliseconds kQuietAfterExit{200};
  constexpr milliseconds kDrainAfterExit{500};

  auto out = std::make_unique<OverlappedReader>(started->out.get(), result.out, result.out_cut, limits.max_bytes);
  auto err = std::make_unique<OverlappedReader>(started->err.get(), result.err, result.err_cut, limits.max_bytes);
  OverlappedReader* readers[2] = {out.get(), err.get()};
  bool exited = false;
  Clock::time_point drain_end{};

  const HANDLE cancel_event = limits.cancel != nullptr && limits.cancel->native() != -1
                                  ? reinterpret_cast<HANDLE>(limits.cancel->native())
                                  : nullptr;
  // Without its event a cancel is noticed by asking now and then.
  constexpr DWORD kCancelCheck = 50;

  while (true) {
    if (limits.cancel != nullptr && limits.cancel->raised()) {
      ::TerminateProcess(started->process.get(), 1);
      ::WaitForSingleObject(started->process.get(), INFINITE);
      return std::unexpected(std::string(text(Text::Cancelled)));
    }
    if (!exited && Clock::now() >= deadline) {
      ::TerminateProcess(started->process.get(), 1);
      ::WaitForSingleObject(started->process.get(), INFINITE);
      return std::unexpected(time_limit_text(spec.program, limits.time_limit));
    }
    for (auto* reader : readers) reader->issue();
    const bool any_open = out->open() || err->open();
    if (exited && (!any_open || Clock::now() >= drain_end)) break;

    HANDLE waits[4];
    OverlappedReader* owners[4] = {};
    DWORD count = 0;
    for (auto* reader : readers) {
      if (reader->pending()) owners[count] = reader, waits[count++] = reader->event();
    }
    DWORD process_index = MAXDWORD, cancel_index = MAXDWORD;
    if (!exited) process_index = count, waits[count++] = started->process.get();
    if (cancel_event != nullptr) cancel_index = count, waits[count++] = cancel_event;
    DWORD timeout =
        exited ? std::min<DWORD>(static_cast<DWORD>(kQuietAfterExit.count()), wait_ms(drain_end)) : wait_ms(deadline);
    if (limits.cancel != nullptr && cancel_event == nullptr) timeout = std::min(timeout, kCancelCheck);
    const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, timeout);
    if (woke == WAIT_TIMEOUT) {
      if (exited && !(limits.cancel != nullptr && limits.cancel->raised())) break;  // quiet since the end
      continue;  // the deadline or a cancel, checked above
    }
    if (woke == WAIT_FAILED || woke >= WAIT_OBJECT_0 + count) return std::unexpected(last_system_error_text());
    const DWORD index = woke - WAIT_OBJECT_0;
    if (index == cancel_index) continue;  // handled above
    if (owners[index] != nullptr) {
      owners[index]->complete();
    } else if (index == process_index) {
      exited = true;
      drain_end = Clock::now() + kDrainAfterExit;
    }
  }
  out->cancel();
  err->cancel();
  auto code = exit_code(started->process.get());
  if (!code) return std::unexpected(code.error());
  result.exit_code = *code;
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

PipeReader::Native PipeReader::release() {
  return std::exchange(fd_, -1);
}

void PipeReader::close() {
  if (fd_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(fd_));
  fd_ = -1;
}

std::expected<std::size_t, std::string> PipeReader::read(std::span<char> buffer, const CancelSignal* cancel) {
  auto got = read_or_wake(buffer, cancel, nullptr);
  if (!got) return std::unexpected(got.error());
  return got->value_or(0);
}

std::expected<std::optional<std::size_t>, std::string> PipeReader::read_or_wake(std::span<char> buffer,
                                                                                const CancelSignal* cancel,
                                                                                const CancelSignal* wake) {
  if (fd_ == -1) return 0;
  if (cancel != nullptr && cancel->raised()) return 0;
  if (wake != nullptr && wake->raised()) return std::nullopt;
  const HANDLE pipe = reinterpret_cast<HANDLE>(fd_);
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  // The read end was opened for overlapped reads; this one simply waits for
  // its own read to finish, on an event of the reading thread's own.
  thread_local const Handle finished(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!finished) return std::unexpected(last_system_error_text());
  while (true) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = finished.get();
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer.data(), size, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return std::unexpected(last_system_error_text());
    }
    if (cancel != nullptr || wake != nullptr) {
      // The read's end or a signal, whichever comes first; a read given up
      // is handed back by the system before its buffer is let go.
      HANDLE waits[3] = {finished.get()};
      DWORD count = 1;
      bool blind = false;
      for (const CancelSignal* signal : {cancel, wake}) {
        if (signal == nullptr) continue;
        if (signal->native() == -1)
          blind = true;
        else
          waits[count++] = reinterpret_cast<HANDLE>(signal->native());
      }
      while (true) {
        const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, blind ? 100 : INFINITE);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) return std::unexpected(last_system_error_text());
        const bool cancelled = cancel != nullptr && cancel->raised();
        if (cancelled || (wake != nullptr && wake->raised())) {
          ::CancelIoEx(pipe, &overlapped);
          const BOOL done = ::GetOverlappedResult(pipe, &overlapped, &got, TRUE);
          if (cancelled) return 0;
          // Bytes that came before the wake are kept, and so is the end.
          if (done && got > 0) return static_cast<std::size_t>(got);
          if (!done && ::GetLastError() == ERROR_BROKEN_PIPE) return 0;
          return std::nullopt;
        }
      }
    }
    if (!::GetOverlappedResult(pipe, &overlapped, &got, TRUE)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return std::unexpected(last_system_error_text());
    }
    // A writer's empty write completes a read with nothing: not the end.
    if (got > 0 || size == 0) return static_cast<std::size_t>(got);
  }
}

std::expected<std::size_t, std::string> PipeReader::available() {
  if (fd_ == -1) return 0;
  DWORD bytes = 0;
  if (!::PeekNamedPipe(reinterpret_cast<HANDLE>(fd_), nullptr, 0, nullptr, &bytes, nullptr)) {
    // Ended and empty: a read answers the end at once.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(last_system_error_text());
  }
  return static_cast<std::size_t>(bytes);
}

// ---------------------------------------------------------------------------

struct Child::Impl {
  Handle process;
  Handle thread;
  DWORD pid = 0;
  PipeReader out;
  PipeReader err;
  std::mutex mutex;
  std::optional<std::uint32_t> status;  // the exit code, once the child has ended

  // Looks for the end without waiting. The process handle keeps the process
  // object (and so its id) ours until it is closed, so this can be asked any
  // number of times.
  std::expected<void, std::string> collect() {
    if (status) return {};
    const DWORD waited = ::WaitForSingleObject(process.get(), 0);
    if (waited == WAIT_TIMEOUT) return {};
    if (waited != WAIT_OBJECT_0) return std::unexpected(last_system_error_text());
    auto code = exit_code(process.get());
    if (!code) return std::unexpected(code.error());
    status = *code;
    return {};
  }

  // TerminateProcess with exit code 1. Access denied still counts as done
  // when the process can be seen to have ended (or a zero wait on it times
  // out): a process that is already ending refuses to be terminated.
  std::expected<void, std::string> terminate_process() {
    if (::TerminateProcess(process.get(), 1)) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD waited = ::WaitForSingleObject(process.get(), 0);
      DWORD code = 0;
      if (waited == WAIT_TIMEOUT || (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.get(), &code))) return {};
    }
    return std::unexpected(system_error_text(static_cast<int>(error)));
  }
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Child::~Child() = default;

std::uint32_t Child::pid() const {
  return static_cast<std::uint32_t>(impl_->pid);
}

std::intptr_t Child::end_handle() const {
  return reinterpret_cast<std::intptr_t>(impl_->process.get());
}

PipeReader Child::take_stdout() {
  return std::move(impl_->out);
}
PipeReader Child::take_stderr() {
  return std::move(impl_->err);
}

std::expected<std::optional<std::uint32_t>, std::string> Child::try_wait() {
  std::lock_guard lock(impl_->mutex);
  if (auto done = impl_->collect(); !done) return std::unexpected(done.error());
  return impl_->status;
}

std::expected<std::uint32_t, std::string> Child::wait() {
  if (::WaitForSingleObject(impl_->process.get(), INFINITE) == WAIT_FAILED) return last_error();
  std::lock_guard lock(impl_->mutex);
  if (auto done = impl_->collect(); !done) return std::unexpected(done.error());
  return *impl_->status;
}

// Windows has no polite request to a console program without a console, and
// no process group of a child of ours: both end the child itself.
std::expected<void, std::string> Child::terminate() {
  std::lock_guard lock(impl_->mutex);
  return impl_->terminate_process();
}

std::expected<void, std::string> Child::kill() {
  std::lock_guard lock(impl_->mutex);
  return impl_->terminate_process();
}

Child::EndCause Child::end_cause() const {
  std::lock_guard lock(impl_->mutex);
  return {.killed = impl_->status && (*impl_->status & 0xF0000000u) == 0xC0000000u, .signal = 0};
}

// The process handle keeps an ended child's id from going to anyone else for
// as long as we hold it, and there is no group and no polite request: a stop
// terminates the child at once.
std::expected<void, std::string> Child::stop(std::chrono::milliseconds) {
  return terminate();
}

std::expected<std::unique_ptr<Child>, std::string> spawn(const ProcessSpec& spec) {
  // A child writing to a pipe nobody reads gets an error from the write; it
  // is not ended for it, so it may outlive us as it is.
  auto started = start(spec);
  if (!started) return std::unexpected(started.error());
  auto impl = std::make_unique<Child::Impl>();
  impl->process = std::move(started->process);
  impl->thread = std::move(started->thread);
  impl->pid = started->pid;
  impl->out = PipeReader(reinterpret_cast<PipeReader::Native>(started->out.release()));
  impl->err = PipeReader(reinterpret_cast<PipeReader::Native>(started->err.release()));
  return std::make_unique<Child>(std::move(impl));
}

}  // namespace kx::platform
