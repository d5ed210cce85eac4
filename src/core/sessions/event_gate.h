#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "core/events.h"

namespace kx {

// The way session threads reach the event sink. Those threads are never
// joined, so they can outlive the sink; once the gate is closed their events
// are dropped instead of reaching a destroyed object. Emitting takes no lock.
class EventGate {
 public:
  explicit EventGate(EventSink& sink) : sink_(&sink) {}
  EventGate(const EventGate&) = delete;
  EventGate& operator=(const EventGate&) = delete;

  void emit(std::string event, std::string payload_json);
  // Console lines of one stream; may wait while the sink applies
  // back-pressure, until the gate closes.
  void emit_lines(LogLines lines);
  // The same without waiting (see EventSink::try_emit_lines); lines for a
  // closed gate are dropped and count as taken.
  bool try_emit_lines(LogLines& lines, std::function<void()> on_room);

  // After close() returns, no emission is running and none will reach the
  // sink; an emission waiting for room in the sink gives up.
  void close();

 private:
  EventSink* sink_;
  std::atomic<bool> closed_{false};
  std::atomic<int> in_flight_{0};
};

}  // namespace kx
