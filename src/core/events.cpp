#include "core/events.h"

namespace kx {

void EventQueue::emit(std::string event, std::string payload_json) {
  std::function<void()> wakeup;
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    was_empty = queue_.empty();
    queue_.push_back({std::move(event), std::move(payload_json)});
    if (was_empty) wakeup = wakeup_;
  }
  // A consumer only ever waits on an empty queue, so only the first event of
  // a run needs to wake it; signalling every event costs a system call each.
  if (!was_empty) return;
  ready_.notify_one();
  if (wakeup) wakeup();
}

std::vector<Event> EventQueue::take(std::size_t max) {
  std::lock_guard lock(mutex_);
  std::vector<Event> batch;
  while (!queue_.empty() && batch.size() < max) {
    batch.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return batch;
}

std::vector<Event> EventQueue::wait_take(std::size_t max) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  std::vector<Event> batch;
  while (!queue_.empty() && batch.size() < max) {
    batch.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return batch;
}

void EventQueue::set_wakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace kx
