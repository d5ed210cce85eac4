#pragma once
// CPU time used by processes, read from /proc: unlike frame gaps, it hardly
// moves when other programs load the machine, so it shows what a change saves.
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "process_memory.h"

namespace kx::bench {

// User plus system time of one process in ms; nullopt when it is gone.
inline std::optional<double> cpu_ms(pid_t pid) {
  const auto info = process_info(pid);
  if (!info) return std::nullopt;
  return static_cast<double>(info->cpu_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of the processes below `root` whose name starts with `prefix`.
inline double tree_cpu_ms(pid_t root, const std::string& prefix) {
  double sum = 0;
  for (const auto& p : process_tree(root))
    if (p.pid != root && p.name.starts_with(prefix)) sum += cpu_ms(p.pid).value_or(0);
  return sum;
}

// CPU time of the X server that with_xvfb.sh started beside one of our
// ancestors; 0 when there is none.
inline double xvfb_cpu_ms() {
  for (pid_t ancestor = getppid(); ancestor > 1;) {
    const double sum = tree_cpu_ms(ancestor, "Xvfb");
    if (sum > 0) return sum;
    const auto info = process_info(ancestor);
    if (!info) break;
    ancestor = info->parent;
  }
  return 0;
}

}  // namespace kx::bench
