#pragma once
// Memory of a program and the processes it started (the web view's helpers),
// read from /proc: proportional set size, so shared pages are not counted twice.
#include <sys/types.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace kx::bench {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
  unsigned long long cpu_ticks = 0;  // user plus system time, in clock ticks
};

inline std::optional<ProcessInfo> process_info(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) return std::nullopt;
  ProcessInfo info{pid, 0, stat.substr(open + 1, close - open - 1)};
  // After the name: state is field 3, the parent 4, utime and stime 14 and 15.
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 15 && rest >> field; ++index) {
    if (index == 4) std::from_chars(field.data(), field.data() + field.size(), info.parent);
    if (index == 14 || index == 15) info.cpu_ticks += std::stoull(field);
  }
  return info;
}

// `root` and every process below it.
inline std::vector<ProcessInfo> process_tree(pid_t root) {
  std::vector<ProcessInfo> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    pid_t pid = 0;
    const std::string name = entry.path().filename().string();
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    if (auto info = process_info(pid)) all.push_back(*info);
  }
  std::vector<ProcessInfo> tree;
  for (const auto& p : all)
    if (p.pid == root) tree.push_back(p);
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& p : all)
      if (p.parent == tree[i].pid) tree.push_back(p);
  return tree;
}

// Proportional set size in kB; nullopt when the process is gone.
inline std::optional<long> pss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Pss:")) continue;
    const auto digits = line.find_first_of("0123456789");
    long value = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), value);
    return value;
  }
  return std::nullopt;
}

// Private (unshared) memory in kB: what the process alone holds. Unlike PSS
// it does not move when other programs map the same libraries.
inline std::optional<long> private_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  long sum = 0;
  bool seen = false;
  while (std::getline(in, line)) {
    if (!line.starts_with("Private_")) continue;
    const auto digits = line.find_first_of("0123456789");
    long value = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), value);
    sum += value;
    seen = true;
  }
  return seen ? std::optional(sum) : std::nullopt;
}

inline long tree_private_kb(pid_t root) {
  long sum = 0;
  for (const auto& p : process_tree(root)) sum += private_kb(p.pid).value_or(0);
  return sum;
}

// Summed over `root` and everything it started, or only over processes whose
// name starts with `only` when given.
inline long tree_pss_kb(pid_t root, const std::string& only = "") {
  long sum = 0;
  for (const auto& p : process_tree(root))
    if (only.empty() || p.name.starts_with(only)) sum += pss_kb(p.pid).value_or(0);
  return sum;
}

// Memory of a process tree in kB: PSS, and the private part, which other
// programs mapping the same libraries cannot move.
struct TreeMemory {
  long pss = 0;
  long own = 0;
};

inline TreeMemory tree_memory_kb(pid_t root) {
  return {tree_pss_kb(root), tree_private_kb(root)};
}

// The peak of a process tree's memory, sampled every 50 ms from a thread of
// its own until destroyed.
class PeakMemory {
 public:
  explicit PeakMemory(pid_t root)
      : thread_([this, root] {
          while (!done_) {
            const TreeMemory now = tree_memory_kb(root);
            raise(pss_, now.pss);
            raise(own_, now.own);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~PeakMemory() {
    done_ = true;
    thread_.join();
  }
  TreeMemory peak() const { return {pss_.load(), own_.load()}; }
  void reset() {
    pss_ = 0;
    own_ = 0;
  }

 private:
  static void raise(std::atomic<long>& peak, long now) {
    long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<long> pss_{0};
  std::atomic<long> own_{0};
  std::thread thread_;
};

// Two lines: how far PSS and private memory rose from idle to the peak.
inline void print_memory_rise(TreeMemory idle, TreeMemory peak) {
  const auto line = [](const char* kind, long before, long top) {
    std::printf("  process tree %-7s: idle %.1f MB, peak %.1f MB, %+.1f MB   (goal: +100 MB at most)\n", kind,
                static_cast<double>(before) / 1024, static_cast<double>(top) / 1024,
                static_cast<double>(top - before) / 1024);
  };
  line("pss", idle.pss, peak.pss);
  line("private", idle.own, peak.own);
}

struct SettledMemory {
  std::optional<double> pss_mb;
  std::optional<double> private_mb;
};

// PSS and private memory of a program and everything it started, in MB, once
// it has run untouched for `wait`; the program is ended afterwards.
inline SettledMemory settled_memory(const std::vector<std::string>& argv, std::chrono::seconds wait) {
  const pid_t pid = start_program(argv, true);
  if (pid < 0) return {};
  std::this_thread::sleep_for(wait);
  const long pss = tree_pss_kb(pid), own = tree_private_kb(pid);
  stop_program(pid);
  const auto mb = [](long kb) { return kb > 0 ? std::optional(static_cast<double>(kb) / 1024) : std::nullopt; };
  return {mb(pss), mb(own)};
}

}  // namespace kx::bench
