#pragma once
// Clock and summary helpers shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace kx::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// How long `work()` takes, in milliseconds.
template <class Work>
double time_ms(Work&& work) {
  const Clock::time_point start = Clock::now();
  std::forward<Work>(work)();
  return ms_since(start);
}

// The middle value (the upper one of an even count); 0 for no values.
inline double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace kx::bench
