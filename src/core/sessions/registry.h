#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/bridge/records.h"
#include "core/sessions/event_gate.h"
#include "core/sessions/session_record.h"
#include "platform/child_io.h"
#include "platform/process.h"
#include "platform/process_identity.h"

namespace kx {

class EventSink;
class SessionOutput;

// One started scrcpy: the process and the record reported for it. The entry
// holds no pipe: both read ends belong to the session's watch on the I/O
// thread.
struct SessionEntry {
  std::shared_ptr<platform::Child> child;  // shared with the session's watch; none when adopted
  Session record;
  std::shared_ptr<SessionOutput> output;  // none when adopted

  // For the session record: the program started, and its process as the
  // system told it after the start (none when it could not be read: such a
  // session is not recorded, since it could never be told apart from a
  // process that later takes its id).
  std::string program;
  std::optional<platform::ProcessIdentity> identity;

  // An adopted session's process is watched for its end on the I/O thread
  // while the entry lasts: removing the entry ends the watch.
  std::shared_ptr<platform::ProcessWatch> end_watch;
};

// The table and its lock (the session lock). Session watches keep the table
// alive, so a watch never touches freed memory whatever outlives what.
struct SessionTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, SessionEntry> entries;
  // Where the running sessions are recorded; none in runs that keep no
  // record (tests, `kestrix-cli call`). Set before the first session, dropped
  // with the registry.
  std::shared_ptr<SessionRecorder> recorder;
};

// Every session started during this run, and the counter that numbers them.
// The two have separate locks and no code holds both.
class SessionRegistry {
 public:
  explicit SessionRegistry(EventSink& sink);
  // Closes the event gate and drops every entry and the record keeper (the
  // record is left as it is). Processes keep running.
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // Takes the next id (1, 2, 3, …) under the counter's own lock.
  std::uint32_t next_id();
  // Ids taken from now on are above `id` (sessions adopted from an earlier
  // run keep theirs).
  void continue_after(std::uint32_t id);

  const std::shared_ptr<SessionTable>& table() const { return table_; }
  const std::shared_ptr<EventGate>& events() const { return events_; }

  // How long a stopped session's process group has to end after SIGTERM
  // before it is killed.
  std::chrono::milliseconds stop_grace{3000};
  // Hands a started session's output and end to the I/O thread. Only tests
  // replace it, to see a launch whose output cannot be watched.
  using WatchChild = std::function<decltype(platform::watch_child)>;
  WatchChild watch_child = platform::watch_child;

 private:
  std::shared_ptr<SessionTable> table_ = std::make_shared<SessionTable>();
  std::shared_ptr<EventGate> events_;
  std::mutex id_mutex_;
  std::uint32_t last_id_ = 0;
};

// Every registered session, ascending by id; ended processes are marked on the way.
std::vector<Session> list_sessions(SessionRegistry& registry);

// Asks the platform to stop the session's process (on POSIX its whole group,
// killed after the grace if it ignores the request) and marks the session
// ended; its exit notice then says it was stopped. Errors: "会话不存在", or
// the system error text when the stop fails.
std::expected<void, std::string> stop_session(SessionRegistry& registry, std::uint32_t id);

// Removes the sessions marked ended whose process has really ended (a stopped
// one that is still in its grace stays); answers how many. The output of a
// removed session is closed: a process it left behind outside its process
// group (which a stop cannot reach) no longer reaches the log, and the
// session's readers end.
std::size_t clear_sessions(SessionRegistry& registry);

}  // namespace kx
