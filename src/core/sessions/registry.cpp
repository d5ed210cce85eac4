#include "core/sessions/registry.h"

#include <algorithm>
#include <thread>

#include "core/sessions/detached.h"
#include "platform/texts.h"

namespace kx {

void SessionOutput::reader_done() {
  {
    std::lock_guard lock(mutex_);
    --open_readers_;
  }
  done_.notify_all();
}

bool SessionOutput::wait_readers_done(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, limit, [&] { return open_readers_ <= 0; });
}

SessionRegistry::SessionRegistry(EventSink& sink) : events_(std::make_shared<EventGate>(sink)) {}

SessionRegistry::~SessionRegistry() {
  events_->close();
  // Exit watchers that find their entry gone end quietly.
  std::unordered_map<std::uint32_t, SessionEntry> dropped;
  {
    std::lock_guard lock(table_->mutex);
    dropped.swap(table_->entries);
  }
}

std::uint32_t SessionRegistry::next_id() {
  std::lock_guard lock(id_mutex_);
  return ++last_id_;
}

std::vector<Session> list_sessions(SessionRegistry& registry) {
  auto& table = *registry.table();
  std::vector<Session> sessions;
  {
    std::lock_guard lock(table.mutex);
    sessions.reserve(table.entries.size());
    for (auto& [id, entry] : table.entries) {
      // A failed query leaves the entry as it was. Reaping here costs the exit
      // watcher nothing: the child remembers its status.
      if (auto status = entry.child->try_wait(); status && status->has_value()) entry.record.running = false;
      sessions.push_back(entry.record);
    }
  }
  std::ranges::sort(sessions, {}, &Session::id);
  return sessions;
}

namespace {

// Kills what is left of a stopped session's process group once the grace has
// passed, and then lets the child be reaped. Reaping is held back from before
// the first signal: the unreaped child keeps its group id from going to anyone
// else, while its status is known all the same, so the exit notice is not
// delayed.
void kill_after_grace(std::shared_ptr<platform::Child> child, std::chrono::milliseconds grace) {
  const auto started = start_detached([child, grace] {
    std::this_thread::sleep_for(grace);
    (void)child->kill();
    child->release_reaping();
  });
  if (!started) child->release_reaping();
}

}  // namespace

std::expected<void, std::string> stop_session(SessionRegistry& registry, std::uint32_t id) {
  auto& table = *registry.table();
  std::lock_guard lock(table.mutex);
  const auto it = table.entries.find(id);
  if (it == table.entries.end()) return std::unexpected(std::string(platform::text(platform::Text::NoSuchSession)));
  auto& child = it->second.child;
  // The whole group: a scrcpy that is a wrapper script, and whatever it
  // started. An already reaped process is not signalled again and the stop
  // still succeeds.
  child->hold_reaping();
  if (auto done = child->terminate(); !done) {
    child->release_reaping();
    return std::unexpected(done.error());
  }
  kill_after_grace(child, registry.stop_grace);
  it->second.record.running = false;
  return {};
}

std::size_t clear_sessions(SessionRegistry& registry) {
  auto& table = *registry.table();
  std::lock_guard lock(table.mutex);
  // The stored flag decides (an end nobody has noticed yet still counts as
  // running), and a process that is still there is never forgotten, even
  // when a stop marked its session ended.
  return std::erase_if(table.entries, [](auto& item) {
    if (item.second.record.running) return false;
    const auto status = item.second.child->try_wait();
    if (!status || !status->has_value()) return false;
    item.second.output->closed.raise();
    return true;
  });
}

}  // namespace kx
