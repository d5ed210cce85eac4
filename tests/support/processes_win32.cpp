/*
 * Looks a process up by opening a handle to it by id, and closes that handle before returning,
 * since an open one would itself keep the process object alive.
 */
#include <windows.h>

#include "support/processes.h"

namespace kx::test {

bool process_running(long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  // A wait of zero returns at once; WAIT_TIMEOUT means the process has not ended yet.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

bool process_gone(long pid) {
  // A process object stays openable while any handle to it is open.
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  ::CloseHandle(process);
  return false;
}

void end_process(long pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

}  // namespace kx::test
