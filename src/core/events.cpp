#include "core/events.h"

#include <algorithm>
#include <utility>

#include "core/bridge/records.h"

namespace kx {

void EventSink::emit_batch(std::vector<Event>& events, const std::atomic<bool>*) {
  for (auto& event : events) emit(std::move(event.name), std::move(event.payload_json));
  events.clear();
}

std::string omitted_lines_text(std::size_t count) {
  return "\u2026 已省略 " + std::to_string(count) + " 行";
}

EventQueue::EventQueue(Overflow overflow, Limits limits) : overflow_(overflow), limits_(limits) {}

void EventQueue::emit(std::string event, std::string payload_json) {
  std::vector<Event> one;
  one.push_back({std::move(event), std::move(payload_json), {}});
  emit_batch(one, nullptr);
}

bool EventQueue::has_room() const {
  return log_lines_ < limits_.lines && log_bytes_ < limits_.bytes;
}

void EventQueue::push_locked(Event&& event) {
  if (event.is_log()) {
    ++log_lines_;
    log_bytes_ += event.payload_json.size();
  }
  queue_.push_back(std::move(event));
}

void EventQueue::emit_batch(std::vector<Event>& events, const std::atomic<bool>* abandon) {
  if (events.empty()) return;
  const bool has_log = std::ranges::any_of(events, &Event::is_log);
  std::function<void()> wakeup;
  bool was_empty = false;
  {
    std::unique_lock lock(mutex_);
    if (overflow_ == Overflow::kBackPressure && has_log) {
      // A whole batch goes in once there is room at all, so the queue holds
      // at most one batch beyond its limits.
      room_.wait(lock, [&] { return closed_ || has_room() || (abandon != nullptr && abandon->load()); });
      if (!closed_ && !has_room()) {  // abandoned
        events.clear();
        return;
      }
    }
    if (closed_) {
      events.clear();
      return;
    }
    was_empty = queue_.empty();
    for (auto& event : events) push_locked(std::move(event));
    if (overflow_ == Overflow::kKeepNewest) drop_oldest_lines();
    if (was_empty) wakeup = wakeup_;
  }
  events.clear();
  // A consumer only ever waits on an empty queue, so only the first events
  // of a run need to wake it; signalling every batch costs a system call each.
  if (!was_empty) return;
  ready_.notify_one();
  if (wakeup) wakeup();
}

void EventQueue::drop_oldest_lines() {
  while (log_lines_ > limits_.lines || log_bytes_ > limits_.bytes) {
    // Exit notices are rare and stay: the oldest console line is at the front
    // or right behind a few of them.
    const auto oldest = std::ranges::find_if(queue_, &Event::is_log);
    if (oldest == queue_.end()) return;
    const LogSource source = oldest->source;
    const auto counted = std::ranges::find_if(omitted_, [&](const Omitted& o) {
      return o.source.session_id == source.session_id && o.source.stream == source.stream;
    });
    if (counted == omitted_.end())
      omitted_.push_back({source, 1});
    else
      ++counted->lines;
    --log_lines_;
    log_bytes_ -= oldest->payload_json.size();
    queue_.erase(oldest);
  }
}

std::vector<Event> EventQueue::take_locked(std::size_t max) {
  std::vector<Event> batch;
  batch.reserve(std::min(max, queue_.size() + omitted_.size()));
  // Lines left out were older than every line of theirs still queued: their
  // count goes first.
  for (const auto& o : omitted_) {
    const std::string stream = o.source.stream == LogSource::kStdout ? "stdout" : "stderr";
    batch.push_back({"scrcpy-log",
                     log_line_json_text(LogLine{o.source.session_id, stream, omitted_lines_text(o.lines)}), o.source});
  }
  omitted_.clear();
  const bool was_full = !has_room();
  while (!queue_.empty() && batch.size() < max) {
    Event& front = queue_.front();
    if (front.is_log()) {
      --log_lines_;
      log_bytes_ -= front.payload_json.size();
    }
    batch.push_back(std::move(front));
    queue_.pop_front();
  }
  if (was_full && has_room()) room_.notify_all();
  return batch;
}

std::vector<Event> EventQueue::take(std::size_t max) {
  std::lock_guard lock(mutex_);
  return take_locked(max);
}

std::vector<Event> EventQueue::wait_take(std::size_t max) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !queue_.empty() || !omitted_.empty(); });
  return take_locked(max);
}

void EventQueue::wake_waiting() {
  // Under the lock, so that a waiter between its check and its wait still
  // sees the flag that was set before this call.
  std::lock_guard lock(mutex_);
  room_.notify_all();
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
  room_.notify_all();
}

}  // namespace kx
