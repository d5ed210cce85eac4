#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

// Where backend events go. Emitting is allowed from any thread and never fails
// the emitter: an event nobody can take is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string event, std::string payload_json) = 0;
};

struct Event {
  std::string name;
  std::string payload_json;
};

// A thread-safe FIFO of events. Consumers take them in batches; the wake-up
// callback tells a consumer that the queue went from empty to non-empty.
class EventQueue final : public EventSink {
 public:
  void emit(std::string event, std::string payload_json) override;

  // Takes up to max events in emission order (non-blocking).
  std::vector<Event> take(std::size_t max);

  // Blocks until at least one event is queued or close() was called.
  std::vector<Event> wait_take(std::size_t max);

  void set_wakeup(std::function<void()> wakeup);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> queue_;
  std::function<void()> wakeup_;
  bool closed_ = false;
};

}  // namespace kx
