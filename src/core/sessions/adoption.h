#pragma once
// Sessions an earlier run of Kestrix started and left running, found again
// through the session record.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "core/sessions/registry.h"
#include "core/sessions/session_record.h"

namespace kx {

// Makes the registry keep its record in `recorder`'s file from now on. First
// every recorded session whose process still runs as that very scrcpy (the
// same process id, start time and program) is registered again under its
// own id, marked adopted; the others have ended (or their id now belongs to
// another process) and are dropped, and the record is rewritten. New ids
// continue after the highest recorded. Answers how many were adopted. Call
// it once, before the first launch.
std::size_t adopt_recorded_sessions(SessionRegistry& registry, std::shared_ptr<SessionRecorder> recorder);

// adopt_recorded_sessions with the record at its usual place
// (default_session_record_path); nothing when the system names no state
// folder. Both programs call it as they start: the window, and
// `kestrix-cli serve`.
std::size_t resume_session_record(SessionRegistry& registry);

// Stops an adopted session's process (and the process group it leads) as a
// stop does for any session: asked to end now, killed after the grace if it
// still runs. Each signal first checks that the process is still the one
// recorded, so a process that took over its id meanwhile is never touched.
// Called under the session lock; the error is the system error text.
std::expected<void, std::string> stop_adopted(SessionEntry& entry, std::chrono::milliseconds grace);

// Whether an adopted session's process has ended (or its id passed to
// another process).
bool adopted_process_gone(const SessionEntry& entry);

}  // namespace kx
