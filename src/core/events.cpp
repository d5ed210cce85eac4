#include "core/events.h"

#include <algorithm>
#include <utility>

#include "core/bridge/records.h"
#include "platform/texts.h"

namespace kx {

void EventSink::emit_lines(LogLines lines, const std::atomic<bool>*) {
  for (std::size_t i = 0; i < lines.size(); ++i) emit(std::string(kLogEvent), std::string(lines.payload(i)));
}

bool EventSink::try_emit_lines(LogLines& lines, std::function<void()>) {
  emit_lines(std::move(lines), nullptr);
  return true;
}

LogLines::~LogLines() {
  if (home_) home_->give_back(std::move(text_), std::move(ends_));
}

LogLines LogBuffers::next(LogSource source, std::size_t lines, std::size_t bytes) {
  LogLines run(source);
  run.home_ = shared_from_this();
  std::lock_guard lock(mutex_);
  if (spares_.empty()) {
    run.reserve(lines, bytes);
  } else {
    run.text_ = std::move(spares_.back().first);
    run.ends_ = std::move(spares_.back().second);
    spares_.pop_back();
  }
  return run;
}

void LogBuffers::give_back(std::string text, std::vector<std::size_t> ends) {
  if (text.capacity() > kMaxKeptBytes || ends.capacity() * sizeof(std::size_t) > kMaxKeptBytes) return;
  text.clear();
  ends.clear();
  std::lock_guard lock(mutex_);
  if (spares_.size() < kSpares) spares_.emplace_back(std::move(text), std::move(ends));
}

std::string omitted_lines_text(std::size_t count) {
  return platform::text(count == 1 ? platform::Text::OmittedLine : platform::Text::OmittedLines,
                        {{"n", std::to_string(count)}});
}

EventQueue::EventQueue(Overflow overflow, Limits limits) : overflow_(overflow), limits_(limits) {}

bool EventQueue::has_room() const {
  return log_lines_ < limits_.lines && log_bytes_ < limits_.bytes;
}

void EventQueue::push(std::unique_lock<std::mutex>& lock, detail::QueuedEvents&& events) {
  if (closed_) return;
  const bool was_empty = queue_.empty();
  if (events.lines) {
    log_lines_ += events.count();
    log_bytes_ += events.lines->bytes(events.first, events.last);
  }
  queue_.push_back(std::move(events));
  if (overflow_ == Overflow::kKeepNewest) drop_oldest_lines();
  // A consumer only ever waits on an empty queue, so only the first events
  // of a run need to wake it; signalling every emission costs a system call
  // each.
  if (!was_empty) return;
  const std::function<void()> wakeup = wakeup_;
  lock.unlock();
  ready_.notify_one();
  if (wakeup) wakeup();
}

void EventQueue::emit(std::string event, std::string payload_json) {
  std::unique_lock lock(mutex_);
  push(lock, {.name = std::move(event), .payload_json = std::move(payload_json)});
}

void EventQueue::emit_lines(LogLines lines, const std::atomic<bool>* abandon) {
  if (lines.empty()) return;
  const std::size_t count = lines.size();
  // Made before the lock is taken: it allocates.
  auto run = std::make_shared<const LogLines>(std::move(lines));
  std::unique_lock lock(mutex_);
  if (overflow_ == Overflow::kBackPressure) {
    // A whole run goes in once there is room at all, so the queue holds at
    // most one run beyond its limits.
    room_.wait(lock, [&] { return closed_ || has_room() || (abandon != nullptr && abandon->load()); });
    if (!closed_ && !has_room()) return;  // abandoned
  }
  push(lock, {.lines = std::move(run), .first = 0, .last = count});
}

bool EventQueue::try_emit_lines(LogLines& lines, std::function<void()> on_room) {
  if (lines.empty()) return true;
  const std::size_t count = lines.size();
  std::unique_lock lock(mutex_);
  if (overflow_ == Overflow::kBackPressure && !closed_ && !has_room()) {
    room_callbacks_.push_back(std::move(on_room));
    return false;
  }
  // Made under the lock here: the lines stay the caller's when refused.
  auto run = std::make_shared<const LogLines>(std::move(lines));
  push(lock, {.lines = std::move(run), .first = 0, .last = count});
  return true;
}

namespace {

void call_all(std::vector<std::function<void()>>& callbacks) {
  for (auto& callback : callbacks)
    if (callback) callback();
}

}  // namespace

void EventQueue::drop_oldest_lines() {
  const auto over = [&] { return log_lines_ > limits_.lines || log_bytes_ > limits_.bytes; };
  while (over()) {
    // Exit notices are rare and stay: the oldest console lines are at the
    // front or right behind a few of them.
    const auto oldest = std::ranges::find_if(queue_, [](const detail::QueuedEvents& e) { return e.lines != nullptr; });
    if (oldest == queue_.end()) return;
    const LogSource source = oldest->lines->source();
    auto counted = std::ranges::find_if(omitted_, [&](const Omitted& o) {
      return o.source.session_id == source.session_id && o.source.stream == source.stream;
    });
    if (counted == omitted_.end()) counted = omitted_.insert(counted, {source, 0});
    while (oldest->first < oldest->last && over()) {
      log_bytes_ -= oldest->lines->bytes(oldest->first, oldest->first + 1);
      --log_lines_;
      ++oldest->first;
      ++counted->lines;
    }
    if (oldest->first == oldest->last) queue_.erase(oldest);
  }
}

EventBatch EventQueue::take_locked(std::size_t max, std::vector<std::function<void()>>& room) {
  EventBatch batch;
  // Lines left out were older than every line of theirs still queued: their
  // count goes first.
  for (const auto& o : omitted_) {
    const std::string stream = o.source.stream == LogSource::kStdout ? "stdout" : "stderr";
    LogLines count(o.source);
    count.add(log_line_json_text(LogLine{o.source.session_id, stream, omitted_lines_text(o.lines)}));
    batch.add({.lines = std::make_shared<const LogLines>(std::move(count)), .first = 0, .last = 1});
  }
  omitted_.clear();
  const bool was_full = !has_room();
  while (!queue_.empty() && batch.size() < max) {
    detail::QueuedEvents& front = queue_.front();
    if (front.lines) {
      const std::size_t n = std::min(front.count(), max - batch.size());
      log_lines_ -= n;
      log_bytes_ -= front.lines->bytes(front.first, front.first + n);
      if (n < front.count()) {
        // The rest of the run stays queued; both share its text.
        batch.add({.lines = front.lines, .first = front.first, .last = front.first + n});
        front.first += n;
        break;
      }
    }
    batch.add(std::move(front));
    queue_.pop_front();
  }
  if (was_full && has_room()) {
    room_.notify_all();
    room.swap(room_callbacks_);
  }
  return batch;
}

EventBatch EventQueue::take(std::size_t max) {
  std::vector<std::function<void()>> room;
  std::unique_lock lock(mutex_);
  EventBatch batch = take_locked(max, room);
  lock.unlock();
  call_all(room);
  return batch;
}

EventBatch EventQueue::wait_take(std::size_t max) {
  std::vector<std::function<void()>> room;
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !queue_.empty() || !omitted_.empty(); });
  EventBatch batch = take_locked(max, room);
  lock.unlock();
  call_all(room);
  return batch;
}

void EventQueue::wake_waiting() {
  std::vector<std::function<void()>> room;
  {
    // Under the lock, so that a waiter between its check and its wait still
    // sees the flag that was set before this call.
    std::lock_guard lock(mutex_);
    room_.notify_all();
    room.swap(room_callbacks_);
  }
  call_all(room);
}

void EventQueue::set_wakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

void EventQueue::close() {
  std::vector<std::function<void()>> room;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    room.swap(room_callbacks_);
  }
  ready_.notify_all();
  room_.notify_all();
  call_all(room);
}

}  // namespace kx
