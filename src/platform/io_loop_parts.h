#pragma once
// What the I/O loop keeps the same way on every system: the work posted to
// it from other threads and its timers. Each system's loop (posix/ and
// win32/child_io.cpp) owns one of each and wakes in its own way.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace kx::platform::io_loop {

using Clock = std::chrono::steady_clock;
using Work = std::move_only_function<void()>;

// Work handed to the loop from any thread, run there in the order posted.
class Posted {
 public:
  // Answers whether the loop must be woken for it: only the first of a run
  // of posts needs to, the rest are taken with it.
  bool push(Work work) {
    std::lock_guard lock(mutex_);
    const bool first = work_.empty();
    work_.push_back(std::move(work));
    return first;
  }

  // On the loop: runs everything posted so far (what the work posts in turn
  // waits for the next wake-up).
  void run() {
    std::deque<Work> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(work_);
    }
    for (auto& fn : work) fn();
  }

 private:
  std::mutex mutex_;
  std::deque<Work> work_;
};

// The loop's timers, only ever touched on the loop: one per watch (set
// again with each wake_at, through the slot the watch keeps) and one-off
// work. Nothing here wakes the loop on its own: it waits no longer than
// wait_ms says.
template <typename Watch>
class Timers {
 public:
  void set(Watch* watch, std::optional<Clock::time_point>& slot, std::optional<Clock::time_point> when) {
    if (slot) watches_.erase({*slot, watch});
    slot = when;
    if (when) watches_.insert({*when, watch});
  }

  void add(Clock::time_point when, Work work) { work_.emplace(when, std::move(work)); }

  // How long the loop may wait for something else; nullopt: for as long as
  // it takes (no timer is set, and nothing here wakes on its own).
  std::optional<long long> wait_ms() const {
    std::optional<Clock::time_point> next;
    if (!watches_.empty()) next = watches_.begin()->first;
    if (!work_.empty() && (!next || work_.begin()->first < *next)) next = work_.begin()->first;
    if (!next) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return std::clamp<long long>(left, 0, 24 * 3600 * 1000);
  }

  // Calls every timer that is due (a timer set meanwhile for now runs too).
  void fire() {
    const auto now = Clock::now();
    while (!watches_.empty() && watches_.begin()->first <= now) {
      Watch* watch = watches_.begin()->second;
      watches_.erase(watches_.begin());
      watch->on_timer();
    }
    while (!work_.empty() && work_.begin()->first <= now) {
      auto work = std::move(work_.begin()->second);
      work_.erase(work_.begin());
      work();
    }
  }

 private:
  std::set<std::pair<Clock::time_point, Watch*>> watches_;
  std::multimap<Clock::time_point, Work> work_;
};

}  // namespace kx::platform::io_loop
