#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

// Which session stream a console line came from. Console lines carry it next
// to their JSON so that a bounded queue can say what it left out without
// reading the JSON back.
struct LogSource {
  std::uint32_t session_id = 0;
  std::uint8_t stream = 0;  // 0: not a console line; else kStdout or kStderr
  static constexpr std::uint8_t kStdout = 1;
  static constexpr std::uint8_t kStderr = 2;
};

struct Event {
  std::string name;
  std::string payload_json;
  LogSource source{};

  bool is_log() const { return source.stream != 0; }
};

// Where backend events go. Emitting is allowed from any thread and never fails
// the emitter: an event nobody can take is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string event, std::string payload_json) = 0;

  // Several events at once, in order; `events` is left empty. A sink may make
  // the caller wait here until there is room (back-pressure); it then gives
  // up, dropping the events, once *abandon is true and wake_waiting() was
  // called, or when it closes.
  virtual void emit_batch(std::vector<Event>& events, const std::atomic<bool>* abandon);

  // Makes every emitter waiting in emit_batch look at its abandon flag again.
  virtual void wake_waiting() {}
};

// A thread-safe FIFO of events. Consumers take them in batches; the wake-up
// callback tells a consumer that the queue went from empty to non-empty.
//
// Console lines are bounded, by count and by bytes; what happens at the bound
// is the consumer's choice:
//   kBackPressure  emitters of console lines wait until the consumer has taken
//                  some: nothing is lost, and a flooding session is slowed
//                  down to the consumer's pace (its pipe fills, its writes
//                  wait). For a program reading our output.
//   kKeepNewest    the oldest queued console lines are dropped and counted;
//                  the next take() puts one line "… 已省略 N 行" per session
//                  stream in their place. For a view that shows only the last
//                  lines anyway: what it could never show is not kept.
// Other events (exit notices) are never held back or dropped.
class EventQueue final : public EventSink {
 public:
  enum class Overflow { kBackPressure, kKeepNewest };
  struct Limits {
    std::size_t lines;
    std::size_t bytes;
  };
  static constexpr Limits kDefaultLimits{.lines = 8192, .bytes = 8u << 20};

  explicit EventQueue(Overflow overflow = Overflow::kBackPressure, Limits limits = kDefaultLimits);

  void emit(std::string event, std::string payload_json) override;
  void emit_batch(std::vector<Event>& events, const std::atomic<bool>* abandon) override;
  void wake_waiting() override;

  // Takes up to max events in emission order (non-blocking).
  std::vector<Event> take(std::size_t max);

  // Blocks until at least one event is queued or close() was called.
  std::vector<Event> wait_take(std::size_t max);

  Overflow overflow() const { return overflow_; }

  void set_wakeup(std::function<void()> wakeup);
  // Drops what comes from now on and releases every waiting emitter.
  void close();

 private:
  struct Omitted {
    LogSource source;
    std::size_t lines = 0;
  };

  bool has_room() const;
  void drop_oldest_lines();
  std::vector<Event> take_locked(std::size_t max);
  void push_locked(Event&& event);

  const Overflow overflow_;
  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable ready_;  // consumers: something to take
  std::condition_variable room_;   // emitters under back-pressure: room again
  std::deque<Event> queue_;
  std::size_t log_lines_ = 0;
  std::size_t log_bytes_ = 0;
  std::vector<Omitted> omitted_;
  std::function<void()> wakeup_;
  bool closed_ = false;
};

// The text of the line that stands for console lines left out.
std::string omitted_lines_text(std::size_t count);

}  // namespace kx
