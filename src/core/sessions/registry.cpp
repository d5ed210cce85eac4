#include "core/sessions/registry.h"

#include <algorithm>

#include "core/json.h"
#include "core/sessions/adoption.h"
#include "core/sessions/session_output.h"
#include "platform/texts.h"

namespace kx {

SessionRegistry::SessionRegistry(EventSink& sink) : events_(std::make_shared<EventGate>(sink)) {}

SessionRegistry::~SessionRegistry() {
  events_->close();
  // Session watches hold what they use; with the gate closed,
  // nothing of theirs reaches the sink any more.
  std::unordered_map<std::uint32_t, SessionEntry> dropped;
  {
    std::lock_guard lock(table_->mutex);
    dropped.swap(table_->entries);
    // The record stays as it is: the sessions it names run on.
    table_->recorder.reset();
  }
}

std::uint32_t SessionRegistry::next_id() {
  std::lock_guard lock(id_mutex_);
  return ++last_id_;
}

void SessionRegistry::continue_after(std::uint32_t id) {
  std::lock_guard lock(id_mutex_);
  last_id_ = std::max(last_id_, id);
}

std::vector<Session> list_sessions(SessionRegistry& registry) {
  auto& table = *registry.table();
  std::vector<Session> sessions;
  {
    std::lock_guard lock(table.mutex);
    sessions.reserve(table.entries.size());
    for (auto& [id, entry] : table.entries) {
      // A failed query leaves the entry as it was. Reaping here costs the
      // session's watch nothing: the child remembers its status.
      // (An adopted session's end is noticed by its watch on the I/O thread.)
      if (!entry.child) {
        sessions.push_back(entry.record);
        continue;
      }
      if (auto status = entry.child->try_wait(); status && status->has_value()) entry.record.running = false;
      sessions.push_back(entry.record);
    }
  }
  std::ranges::sort(sessions, {}, &Session::id);
  return sessions;
}

namespace {

std::expected<void, std::string> stop_entry(SessionEntry& entry, std::chrono::milliseconds grace) {
  if (!entry.child) return stop_adopted(entry, grace);
  // A process that has already ended by itself is left alone: its end is its
  // own, not a stop. Else the end that follows is reported as stopped.
  const auto status = entry.child->try_wait();
  if (!status || !status->has_value()) {
    entry.output->stop_requested = true;
    if (auto done = entry.child->stop(grace); !done) {
      entry.output->stop_requested = false;
      return std::unexpected(done.error());
    }
  }
  entry.record.running = false;
  return {};
}

}  // namespace

std::expected<void, std::string> stop_session(SessionRegistry& registry, std::uint32_t id) {
  auto& table = *registry.table();
  {
    std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(id);
    if (it == table.entries.end()) return std::unexpected(std::string(platform::text(platform::Text::NoSuchSession)));
    if (auto stopped = stop_entry(it->second, registry.stop_grace); !stopped) return stopped;
  }
  save_session_record(table);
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
    if (!item.second.child) return adopted_process_gone(item.second);
    const auto status = item.second.child->try_wait();
    if (!status || !status->has_value()) return false;
    item.second.output->close();
    return true;
  });
}

}  // namespace kx
