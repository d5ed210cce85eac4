#pragma once
// Process file descriptors, through the system calls themselves: Debian 12's
// C library declares its wrappers without C linkage, so C++ cannot link to
// them. Without the call (kernels and headers before 5.3) they fail with
// ENOSYS, and the callers fall back to what they did before pidfds.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace kx::platform::posix {

// A descriptor that refers to the process `pid` (readable once it ends), or -1.
inline int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Sends `signal` to the process the descriptor refers to (never to a process
// that took its id later); 0, or -1 with errno.
inline int send_pidfd_signal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
  (void)pidfd;
  (void)signal;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace kx::platform::posix
