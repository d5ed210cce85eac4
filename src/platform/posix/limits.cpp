#include "platform/limits.h"

#include <sys/resource.h>

namespace kx::platform {

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // Descriptors past 1024 are safe here: nothing in Kestrix waits with
  // select(), whose sets end there (epoll, poll and GLib's loop have no such
  // bound). The children (adb, scrcpy) inherit the raised soft limit, which
  // is harmless for them too.
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace kx::platform
