#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/sessions/event_gate.h"
#include "core/sessions/registry.h"

namespace kx {

// An exit code as the page receives it: the 32-bit value read as signed, so
// codes from 0x80000000 up come out negative (0xFFFFFFFF is -1).
constexpr std::int32_t signed_exit_code(std::uint32_t code) {
  return static_cast<std::int32_t>(code);
}

struct ExitWatch {
  std::uint32_t session_id = 0;
  std::shared_ptr<platform::Child> child;
  std::shared_ptr<SessionTable> table;
  std::shared_ptr<EventGate> events;
  std::chrono::milliseconds interval{600};
  std::shared_ptr<SessionOutput> output;
  // How long the output may stay open after the process has ended before
  // the leftover note is written.
  std::chrono::milliseconds leftover_wait{4000};
};

// Written to the session's standard error after its exit notice when its
// process has ended (on its own, or stopped and past the grace) but
// something it started still holds its output open: a process that left the
// session's process group, which a stop does not reach.

// The work of the thread that polls the session's process every interval,
// marks the session ended and emits one "scrcpy-exit" — unless the entry was
// removed first or a poll failed, which end it without an event. After the
// exit notice it writes Text::LeftoverNote when the output stays open.
std::move_only_function<void()> exit_watcher(ExitWatch watch);

}  // namespace kx
