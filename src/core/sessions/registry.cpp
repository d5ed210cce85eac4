#include "core/sessions/registry.h"

#include <algorithm>

namespace kx {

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

std::expected<void, std::string> stop_session(SessionRegistry& registry, std::uint32_t id) {
  auto& table = *registry.table();
  std::lock_guard lock(table.mutex);
  const auto it = table.entries.find(id);
  if (it == table.entries.end()) return std::unexpected(std::string(kNoSuchSession));
  // Only scrcpy itself; whatever it started is left alone. An already ended
  // (and reaped) process is not signalled again and the stop still succeeds.
  if (auto done = it->second.child->terminate(); !done) return std::unexpected(done.error());
  it->second.record.running = false;
  return {};
}

std::size_t clear_sessions(SessionRegistry& registry) {
  auto& table = *registry.table();
  std::lock_guard lock(table.mutex);
  // The stored flag decides: an end nobody has noticed yet still counts as running.
  return std::erase_if(table.entries, [](const auto& item) { return !item.second.record.running; });
}

}  // namespace kx
