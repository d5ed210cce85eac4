#pragma once
// What the I/O loop keeps the same way on every system: the work posted to
// it from other threads, its timers, what it holds, and the end of a
// process that is not our child but for the system's way of waiting for it.
// Each system's loop (posix/ and win32/child_io.cpp) wakes in its own way.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/child_io.h"
#include "platform/process_identity.h"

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

// What the loop serves until it lets go: the watches of children, the ends
// of other processes. Only the loop changes it; the count is read anywhere.
template <typename Key, typename T>
class Held {
 public:
  bool add(Key key, std::shared_ptr<T> item) {
    if (!items_.emplace(key, std::move(item)).second) return false;
    count_.fetch_add(1);
    return true;
  }
  T* find(Key key) const {
    const auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.get();
  }
  // It lives on in `dropped` until the events the loop has in hand are done.
  template <typename Dropped>
  void release(Key key, Dropped& dropped) {
    const auto it = items_.find(key);
    if (it == items_.end()) return;
    dropped.push_back(std::move(it->second));
    items_.erase(it);
    count_.fetch_sub(1);
  }
  std::size_t count() const { return count_.load(); }

 private:
  std::unordered_map<Key, std::shared_ptr<T>> items_;
  std::atomic<std::size_t> count_{0};
};

// The end of a process that is not our child, as the loop keeps it (under a
// number never used twice, so a late report finds nothing rather than
// another). Waiting for it is the system's part (the derived class);
// where the system gives nothing to wait on, the process's identity is
// looked at on the loop's timer instead: a wake-up each interval, but still
// no thread of its own.
template <typename Loop>
class ProcessEndBase : public std::enable_shared_from_this<ProcessEndBase<Loop>> {
 public:
  ProcessEndBase(Loop& loop, std::uint64_t number, std::uint32_t pid, ProcessIdentity identity, Work on_end,
                 std::chrono::milliseconds interval)
      : loop_(loop),
        number_(number),
        pid_(pid),
        identity_(std::move(identity)),
        on_end_(std::move(on_end)),
        interval_(interval) {}
  virtual ~ProcessEndBase() = default;

  // Before the loop has it (any thread): asks the system for something to
  // wait on, and whether the process is still the one described.
  virtual void open(EndCheck how) = 0;
  // On the loop from here on: waits for the end, or reports it at once.
  virtual void arm() = 0;

  // The process has ended: reported once.
  void ended() {
    if (done_) return;
    done_ = true;
    stop_waiting();
    on_end_();
    loop_.release_end(number_);
  }

  // The watch was let go of: its end is no longer reported.
  void cancel() {
    if (done_) return;
    done_ = true;
    stop_waiting();
    loop_.release_end(number_);
  }

 protected:
  virtual void stop_waiting() = 0;

  bool still_there() const { return process_identity(pid_) == identity_; }

  void look_later() {
    loop_.timers().add(Clock::now() + interval_, [weak = this->weak_from_this()] {
      const auto self = weak.lock();
      if (!self || self->done_) return;
      if (self->still_there())
        self->look_later();
      else
        self->ended();
    });
  }

  Loop& loop_;
  const std::uint64_t number_;
  const std::uint32_t pid_;
  bool gone_ = false;  // found ended (or its id passed on) before the loop had it

 private:
  ProcessIdentity identity_;
  Work on_end_;
  std::chrono::milliseconds interval_;
  bool done_ = false;
};

// What watch_process hands out: letting go of it ends the watch on the loop.
template <typename Loop, typename End>
class ProcessWatchHandle final : public ProcessWatch {
 public:
  ProcessWatchHandle(Loop& loop, std::shared_ptr<End> end) : loop_(loop), end_(std::move(end)) {}
  ~ProcessWatchHandle() override {
    loop_.post([end = std::move(end_)] { end->cancel(); });
  }

 private:
  Loop& loop_;
  std::shared_ptr<End> end_;
};

// The system-independent halves of run_at and watch_process.
template <typename Loop>
std::expected<void, std::string> run_at(Clock::time_point when, Work work) {
  auto loop = Loop::get();
  if (!loop) return std::unexpected(loop.error());
  (*loop)->post([l = *loop, when, work = std::move(work)]() mutable { l->timers().add(when, std::move(work)); });
  return {};
}

template <typename Loop, typename End>
std::expected<std::unique_ptr<ProcessWatch>, std::string> watch_process(std::uint32_t pid,
                                                                        const ProcessIdentity& identity, Work on_end,
                                                                        EndCheck how,
                                                                        std::chrono::milliseconds interval) {
  static std::atomic<std::uint64_t> numbers{0};
  auto loop = Loop::get();
  if (!loop) return std::unexpected(loop.error());
  const std::uint64_t number = ++numbers;
  auto end = std::make_shared<End>(**loop, number, pid, identity, std::move(on_end), interval);
  end->open(how);
  (*loop)->post([l = *loop, number, end] {
    l->hold_end(number, end);
    end->arm();
  });
  return std::make_unique<ProcessWatchHandle<Loop, End>>(**loop, std::move(end));
}

}  // namespace kx::platform::io_loop
