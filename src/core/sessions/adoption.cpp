#include "core/sessions/adoption.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/sessions/detached.h"
#include "core/sessions/launch.h"

namespace kx {
namespace {

// Watches an adopted process, which is not our child: nothing tells us when
// it ends, so it is looked at every interval. Its end marks the session
// ended and rewrites the record; there is no exit code to report (only the
// process's parent learns it), and the page notices the end when it lists
// the sessions.
void watch_adopted(std::shared_ptr<SessionTable> table, std::uint32_t id, std::chrono::milliseconds interval) {
  while (true) {
    std::this_thread::sleep_for(interval);
    bool ended = false;
    {
      std::lock_guard lock(table->mutex);
      const auto it = table->entries.find(id);
      if (it == table->entries.end()) return;  // cleared
      if (!adopted_process_gone(it->second)) continue;
      ended = it->second.record.running;
      it->second.record.running = false;
    }
    if (ended) save_session_record(*table);
    return;
  }
}

}  // namespace

bool adopted_process_gone(const SessionEntry& entry) {
  return !entry.identity || platform::process_identity(entry.record.pid) != *entry.identity;
}

std::size_t adopt_recorded_sessions(SessionRegistry& registry, std::shared_ptr<SessionRecorder> recorder) {
  const auto recorded = recorder->read();
  std::uint32_t highest = 0;
  std::vector<std::uint32_t> adopted;
  {
    std::lock_guard lock(registry.table()->mutex);
    for (const auto& entry : recorded) {
      highest = std::max(highest, entry.session.id);
      if (platform::process_identity(entry.session.pid) != entry.identity) continue;
      // One id, one session, even in a record that names an id twice.
      if (registry.table()->entries.contains(entry.session.id)) continue;
      Session session = entry.session;
      session.running = true;
      session.adopted = true;
      session.background = runs_without_window(session.args);
      registry.table()->entries.insert_or_assign(
          session.id,
          SessionEntry{
              .child = nullptr, .record = std::move(session), .program = entry.program, .identity = entry.identity});
      adopted.push_back(entry.session.id);
    }
    registry.table()->recorder = std::move(recorder);
  }
  registry.continue_after(highest);
  for (const auto id : adopted) {
    // Without its watcher the session still lists and stops; only its own
    // end goes unnoticed until it is stopped or cleared.
    (void)registry.start_thread(
        [table = registry.table(), id, interval = registry.adopted_poll_interval] { watch_adopted(table, id, interval); });
  }
  // Drops what has ended, and takes over a record that was not ours to
  // keep (a damaged file is replaced by a sound one).
  save_session_record(*registry.table());
  return adopted.size();
}

std::size_t resume_session_record(SessionRegistry& registry) {
  const auto file = default_session_record_path();
  if (!file) return 0;
  return adopt_recorded_sessions(registry, std::make_shared<SessionRecorder>(*file));
}

std::expected<void, std::string> stop_adopted(SessionEntry& entry, std::chrono::milliseconds grace) {
  if (!entry.identity) return {};
  const auto pid = entry.record.pid;
  const auto identity = *entry.identity;
  if (auto sent = platform::signal_process(pid, identity, false); !sent) return std::unexpected(sent.error());
  // Whatever is left after the grace is killed, if it is still that process.
  (void)start_detached([pid, identity, grace] {
    std::this_thread::sleep_for(grace);
    (void)platform::signal_process(pid, identity, true);
  });
  entry.record.running = false;
  return {};
}

}  // namespace kx
