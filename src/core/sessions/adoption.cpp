#include "core/sessions/adoption.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/sessions/launch.h"

namespace kx {
namespace {

// An adopted process is not our child, but the I/O thread still learns of
// its end (see platform::watch_process). Its end marks the session ended and
// rewrites the record. There is no exit code to report (only the process's
// parent learns it, and the notice's code is not optional), so no notice
// goes out: the page sees the end at its next listing.
void adopted_ended(const std::weak_ptr<SessionTable>& weak_table, std::uint32_t id) {
  const auto table = weak_table.lock();
  if (!table) return;
  bool ended = false;
  {
    std::lock_guard lock(table->mutex);
    const auto it = table->entries.find(id);
    if (it == table->entries.end()) return;  // cleared
    ended = it->second.record.running;
    it->second.record.running = false;
  }
  if (ended) save_session_record(*table);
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
    std::lock_guard lock(registry.table()->mutex);
    auto& entry = registry.table()->entries.at(id);
    // Without its watch the session still lists and stops; only its own end
    // goes unnoticed until it is stopped or cleared.
    auto watch = platform::watch_process(entry.record.pid, *entry.identity,
                                         [table = std::weak_ptr(registry.table()), id] { adopted_ended(table, id); });
    if (watch) entry.end_watch = std::move(*watch);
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
  // Whatever is left after the grace is killed, if it is still that process
  // (on the I/O thread's timer: the check and the signal never wait).
  (void)platform::run_at(std::chrono::steady_clock::now() + grace,
                         [pid, identity] { (void)platform::signal_process(pid, identity, true); });
  entry.record.running = false;
  return {};
}

}  // namespace kx
