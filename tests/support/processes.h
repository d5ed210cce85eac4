#pragma once
// Looking at and ending processes that tests leave behind, by process id.

namespace kx::test {

// True while the process exists and has not ended (on Linux a zombie waiting
// for its parent counts as ended).
bool process_running(long pid);

// Ends the process at once (SIGKILL; TerminateProcess on Windows).
void end_process(long pid);

}  // namespace kx::test
