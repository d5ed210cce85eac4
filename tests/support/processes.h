#pragma once
// Looking at and ending processes that tests leave behind, by process id.

namespace kx::test {

// True while the process exists and has not ended (on Linux a zombie waiting
// for its parent counts as ended).
bool process_running(long pid);

// True once the process has ended and nothing holds it any more: on Linux it
// has been reaped (no zombie left), on Windows no handle to it is open.
bool process_gone(long pid);

// Ends the process at once (SIGKILL; TerminateProcess on Windows).
void end_process(long pid);

}  // namespace kx::test
