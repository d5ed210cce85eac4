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
  std::shared_ptr<SessionOutput> output;
  // How long the output may stay open after the process has ended and its
  // own lines are in before the leftover note is written.
  std::chrono::milliseconds leftover_wait{4000};
};

// Written to the session's standard error after its exit notice when its
// process has ended (on its own, or stopped and past the grace) but
// something it started still holds its output open: a process that left the
// session's process group, which a stop does not reach.

// The notice for an ended child: its code, and why it ended — stopped when
// Kestrix asked for it, killed when a signal it did not send ended it, else
// exited by itself.
ExitNotice exit_notice(std::uint32_t session_id, std::uint32_t code, platform::Child::EndCause cause,
                       bool stop_requested);

// The work of the thread that waits for the session's process to end (no
// polling: it blocks on the process), marks the session ended if it is still
// registered, and hands the notice to the session's output, which sends it
// once the readers have handed over the process's last lines — also when the
// session was cleared meanwhile. A failed wait ends it without a notice.
// After the notice it writes Text::LeftoverNote when the output stays open.
std::move_only_function<void()> exit_watcher(ExitWatch watch);

}  // namespace kx
