#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace kx::platform {

// What tells a running process apart from any later one that is given the
// same id: when it started and which program it runs. A process id alone is
// not enough, since ids are handed out again once a process has gone.
struct ProcessIdentity {
  // Clock ticks since boot (/proc/<pid>/stat) here; the creation time as a
  // FILETIME count on Windows. Only ever compared for equality.
  std::uint64_t start_time = 0;
  // The program file the process runs, as UTF-8 text (for a script: its
  // interpreter).
  std::string program;
  bool operator==(const ProcessIdentity&) const = default;
};

// The identity of the process with that id, when it runs, belongs to this
// user and can be inspected; nullopt otherwise (no such process, one that
// has ended and waits to be reaped, another user's).
std::optional<ProcessIdentity> process_identity(std::uint32_t pid);

// Asks the process to end (kill: ends it), together with the process group
// it leads, if it leads one — but only while it is still the process
// `expected` describes: its identity is read again right before the signal,
// so a process that has since taken over the id is never signalled. Answers
// whether the signal went out (false: that process has already gone); the
// error is the system error text. Windows has no process groups: the process
// itself is ended there, whatever `kill` says.
std::expected<bool, std::string> signal_process(std::uint32_t pid, const ProcessIdentity& expected, bool kill);

}  // namespace kx::platform
