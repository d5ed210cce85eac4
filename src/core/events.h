#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The event that carries one console line of a session.
inline constexpr std::string_view kLogEvent = "scrcpy-log";
// The event that says a session has ended: one per session, after its lines.
inline constexpr std::string_view kExitEvent = "scrcpy-exit";

// Which session stream a console line came from. Console lines carry it next
// to their JSON so that a bounded queue can say what it left out without
// reading the JSON back.
struct LogSource {
  std::uint32_t session_id = 0;
  std::uint8_t stream = 0;  // 0: not a console line; else kStdout or kStderr
  static constexpr std::uint8_t kStdout = 1;
  static constexpr std::uint8_t kStderr = 2;
};

class LogBuffers;

// Console lines of one session stream, in the order printed: their
// "scrcpy-log" payloads back to back in one buffer. The lines of one read of
// a stream travel together like this, from the reader through the queue to
// the consumer, so a flood costs a few allocations per read, not one per line.
class LogLines {
 public:
  explicit LogLines(LogSource source = {}) : source_(source) {}
  LogLines(LogLines&&) = default;
  LogLines& operator=(LogLines&&) = default;
  // Hands its buffers back to the LogBuffers it came from, if any.
  ~LogLines();

  // A line's payload is written at the end of text(); end_line() closes it.
  std::string& text() { return text_; }
  void end_line() { ends_.push_back(text_.size()); }
  void add(std::string_view payload) {
    text_ += payload;
    end_line();
  }
  void reserve(std::size_t lines, std::size_t bytes) {
    ends_.reserve(lines);
    text_.reserve(bytes);
  }

  LogSource source() const { return source_; }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view payload(std::size_t line) const {
    const std::size_t begin = line == 0 ? 0 : ends_[line - 1];
    return std::string_view(text_).substr(begin, ends_[line] - begin);
  }
  // The payload bytes of lines [first, last), first < last.
  std::size_t bytes(std::size_t first, std::size_t last) const {
    return ends_[last - 1] - (first == 0 ? 0 : ends_[first - 1]);
  }

 private:
  friend class LogBuffers;
  LogSource source_;
  std::string text_;
  std::vector<std::size_t> ends_;  // where each line's payload ends in text_
  std::shared_ptr<LogBuffers> home_;
};

// The buffers of one reader's runs of lines, used again once the consumer is
// done with them. A flood then writes into a few buffers that stay mapped
// rather than into fresh memory for every read, which costs page faults and
// returning the memory to the system again and again. Runs may outlive their
// reader; the buffers they hand back then go with the last of them.
class LogBuffers : public std::enable_shared_from_this<LogBuffers> {
 public:
  // How many spare buffers are kept, and the largest that is kept: one
  // over-long line does not hold on to its memory.
  static constexpr std::size_t kSpares = 4;
  static constexpr std::size_t kMaxKeptBytes = 512u << 10;

  // An empty run, in a spare buffer when there is one; else with room
  // reserved for the given lines and bytes.
  LogLines next(LogSource source, std::size_t lines, std::size_t bytes);

 private:
  friend class LogLines;
  void give_back(std::string text, std::vector<std::size_t> ends);

  std::mutex mutex_;
  std::vector<std::pair<std::string, std::vector<std::size_t>>> spares_;
};

// One event as a consumer reads it. Its text belongs to the batch it was
// taken in and lasts as long as that batch.
struct EventView {
  std::string_view name;
  std::string_view payload_json;
  LogSource source{};

  bool is_log() const { return source.stream != 0; }
};

namespace detail {

// What the queue holds and a batch hands out: one event other than a console
// line, or lines [first, last) of a run of console lines. A run is shared, so
// that a batch can take part of it while the rest stays queued.
struct QueuedEvents {
  std::string name;
  std::string payload_json;
  std::shared_ptr<const LogLines> lines;
  std::size_t first = 0;
  std::size_t last = 0;

  std::size_t count() const { return lines ? last - first : 1; }
};

}  // namespace detail

// Events taken from the queue, in emission order.
class EventBatch {
 public:
  class Iterator {
   public:
    using value_type = EventView;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    EventView operator*() const {
      if (!item_->lines) return {item_->name, item_->payload_json, {}};
      return {kLogEvent, item_->lines->payload(line_), item_->lines->source()};
    }
    Iterator& operator++() {
      if (item_->lines && ++line_ < item_->last) return *this;
      ++item_;
      line_ = item_ != end_ && item_->lines ? item_->first : 0;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return item_ == other.item_ && line_ == other.line_; }

   private:
    friend class EventBatch;
    Iterator(const detail::QueuedEvents* item, const detail::QueuedEvents* end)
        : item_(item), end_(end), line_(item != end && item->lines ? item->first : 0) {}
    const detail::QueuedEvents* item_ = nullptr;
    const detail::QueuedEvents* end_ = nullptr;
    std::size_t line_ = 0;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Iterator begin() const { return {items_.data(), items_.data() + items_.size()}; }
  Iterator end() const { return {items_.data() + items_.size(), items_.data() + items_.size()}; }

 private:
  friend class EventQueue;
  void add(detail::QueuedEvents&& events) {
    size_ += events.count();
    items_.push_back(std::move(events));
  }

  std::vector<detail::QueuedEvents> items_;
  std::size_t size_ = 0;
};

// Where backend events go. Emitting is allowed from any thread and never fails
// the emitter: an event nobody can take is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string event, std::string payload_json) = 0;

  // Console lines of one stream, in order, as "scrcpy-log" events. A sink may
  // make the caller wait here until there is room (back-pressure); it then
  // gives up, dropping the lines, once *abandon is true and wake_waiting()
  // was called, or when it closes.
  virtual void emit_lines(LogLines lines, const std::atomic<bool>* abandon);

  // The same without ever waiting, for a thread that serves many streams:
  // answers true once the lines are taken (or dropped). A sink that applies
  // back-pressure and is full answers false, leaves `lines` with the caller,
  // and calls on_room once (on whatever thread makes room) when there is room
  // again, when wake_waiting() is called, or when it closes; the caller then
  // tries again. on_room must not wait and must not call back into the sink.
  virtual bool try_emit_lines(LogLines& lines, std::function<void()> on_room);

  // Makes every emitter waiting in emit_lines look at its abandon flag again.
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
  void emit_lines(LogLines lines, const std::atomic<bool>* abandon) override;
  bool try_emit_lines(LogLines& lines, std::function<void()> on_room) override;
  void wake_waiting() override;

  // Takes up to max events in emission order (non-blocking).
  EventBatch take(std::size_t max);

  // Blocks until at least one event is queued or close() was called.
  EventBatch wait_take(std::size_t max);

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
  // Takes under the lock; the callbacks of emitters told there was no room
  // go into `room`, to be called once the lock is released.
  EventBatch take_locked(std::size_t max, std::vector<std::function<void()>>& room);
  // Queues under the lock already held; wakes the consumer after the lock is
  // released when the queue was empty.
  void push(std::unique_lock<std::mutex>& lock, detail::QueuedEvents&& events);

  const Overflow overflow_;
  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable ready_;                      // consumers: something to take
  std::condition_variable room_;                       // emitters under back-pressure: room again
  std::vector<std::function<void()>> room_callbacks_;  // the same for emitters that do not wait
  std::deque<detail::QueuedEvents> queue_;
  std::size_t log_lines_ = 0;
  std::size_t log_bytes_ = 0;
  std::vector<Omitted> omitted_;
  std::function<void()> wakeup_;
  bool closed_ = false;
};

// The text of the line that stands for console lines left out.
std::string omitted_lines_text(std::size_t count);

}  // namespace kx
