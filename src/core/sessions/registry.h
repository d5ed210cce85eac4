#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/bridge/records.h"
#include "core/sessions/detached.h"
#include "core/sessions/event_gate.h"
#include "platform/process.h"

namespace kx {

class EventSink;

// The output side of one session, shared by its two readers, its exit
// watcher and its entry. Raising `closed` makes both readers stop reading at
// once and close their pipes, whoever still holds the other ends.
class SessionOutput {
 public:
  platform::CancelSignal closed;

  // A reader has stopped (end of its stream, a failed read, or closed).
  void reader_done();
  // Waits up to `limit` for both readers to stop; true when they have.
  bool wait_readers_done(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int open_readers_ = 2;
};

// One started scrcpy: the process and the record reported for it. The entry
// holds no pipe: both read ends belong to the session's reader threads.
struct SessionEntry {
  std::shared_ptr<platform::Child> child;  // shared with the session's exit watcher
  Session record;
  std::shared_ptr<SessionOutput> output = std::make_shared<SessionOutput>();
};

// The table and its lock (the session lock). Exit watchers keep the table
// alive, so a watcher never touches freed memory whatever outlives what.
struct SessionTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, SessionEntry> entries;
};

// Every session started during this run, and the counter that numbers them.
// The two have separate locks and no code holds both.
class SessionRegistry {
 public:
  explicit SessionRegistry(EventSink& sink);
  // Closes the event gate and drops every entry. Processes keep running.
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // Takes the next id (1, 2, 3, …) under the counter's own lock.
  std::uint32_t next_id();

  const std::shared_ptr<SessionTable>& table() const { return table_; }
  const std::shared_ptr<EventGate>& events() const { return events_; }

  // How often an exit watcher looks at its process. Only tests change it, to
  // tell apart who noticed an end first.
  std::chrono::milliseconds exit_poll_interval{600};

  // How long a stopped session's process group has to end after SIGTERM
  // before it is killed.
  std::chrono::milliseconds stop_grace{3000};

  // Starts a session thread (its readers, its exit watcher) that nobody
  // joins. Only tests replace it, to see a launch whose threads cannot start.
  using ThreadStart = std::function<std::expected<void, std::string>(std::move_only_function<void()>)>;
  ThreadStart start_thread = [](std::move_only_function<void()> work) { return start_detached(std::move(work)); };

 private:
  std::shared_ptr<SessionTable> table_ = std::make_shared<SessionTable>();
  std::shared_ptr<EventGate> events_;
  std::mutex id_mutex_;
  std::uint32_t last_id_ = 0;
};

// Every registered session, ascending by id; ended processes are marked on the way.
std::vector<Session> list_sessions(SessionRegistry& registry);

// Asks the session's process group to end (SIGTERM) and marks the session
// ended; what is still left of the group after the grace is killed, in the
// background. Errors: "会话不存在", or the system error text when the signal
// fails.
std::expected<void, std::string> stop_session(SessionRegistry& registry, std::uint32_t id);

// Removes the sessions marked ended whose process has really ended (a stopped
// one that is still in its grace stays); answers how many. The output of a
// removed session is closed: a process it left behind outside its process
// group (which a stop cannot reach) no longer reaches the log, and the
// session's readers end.
std::size_t clear_sessions(SessionRegistry& registry);

}  // namespace kx
