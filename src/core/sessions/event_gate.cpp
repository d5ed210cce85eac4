#include "core/sessions/event_gate.h"

#include <thread>
#include <utility>

#include "core/events.h"

namespace kx {

void EventGate::emit(std::string event, std::string payload_json) {
  // Announce first, then look: close() either sees this emission in flight
  // and waits for it, or this emission sees the gate closed.
  in_flight_.fetch_add(1);
  if (!closed_.load()) sink_->emit(std::move(event), std::move(payload_json));
  in_flight_.fetch_sub(1);
}

void EventGate::emit_lines(LogLines lines) {
  in_flight_.fetch_add(1);
  if (!closed_.load()) sink_->emit_lines(std::move(lines), &closed_);
  in_flight_.fetch_sub(1);
}

bool EventGate::try_emit_lines(LogLines& lines, std::function<void()> on_room) {
  in_flight_.fetch_add(1);
  const bool taken = closed_.load() || sink_->try_emit_lines(lines, std::move(on_room));
  in_flight_.fetch_sub(1);
  return taken;
}

void EventGate::close() {
  closed_.store(true);
  sink_->wake_waiting();
  while (in_flight_.load() != 0) std::this_thread::yield();
  // An emission that was told "no room" just before the gate closed has left
  // its call-back with the sink after the first wake: it gets its answer too.
  sink_->wake_waiting();
}

}  // namespace kx
