#pragma once
#include <atomic>
#include <string>

namespace kx {

class EventSink;

// The way session threads reach the event sink. Those threads are never
// joined, so they can outlive the sink; once the gate is closed their events
// are dropped instead of reaching a destroyed object. Emitting takes no lock.
class EventGate {
 public:
  explicit EventGate(EventSink& sink) : sink_(&sink) {}
  EventGate(const EventGate&) = delete;
  EventGate& operator=(const EventGate&) = delete;

  void emit(std::string event, std::string payload_json);

  // After close() returns, no emission is running and none will reach the sink.
  void close();

 private:
  EventSink* sink_;
  std::atomic<bool> closed_{false};
  std::atomic<int> in_flight_{0};
};

}  // namespace kx
