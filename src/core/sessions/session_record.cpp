/*
 * Keeps the running sessions in a JSON file, so that a later run can read them back. Saving takes
 * a snapshot of the session table and replaces the whole file, or removes it when nothing is left
 * to record; reading drops whatever does not have the expected shape. The recorder's lock is taken
 * before the table's, so save_session_record must be called with the table unlocked.
 */
#include "core/sessions/session_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/json.h"
#include "core/sessions/registry.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Reads one entry; nullopt when any part is missing or of the wrong kind.
std::optional<RecordedSession> entry_of(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  // The pointer leads into the parsed JSON, so it is good only while that lives; the strings are
  // copied into the entry below.
  const auto text = [&](const char* key) -> const std::string* {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
    const auto it = item.find(key);
    // The parser marks only non-negative whole numbers as unsigned, so -1, 1.5 and "7" all count
    // as missing.
    if (it == item.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  const auto id = number("id");
  const auto pid = number("pid");
  const auto start_time = number("start_time");
  const auto* serial = text("serial");
  const auto* title = text("title");
  const auto* program = text("program");
  const auto* image = text("image");
  const auto args = item.find("args");
  if (!id || !pid || !start_time || !serial || !title || !program || !image || args == item.end() || !args->is_array())
    return std::nullopt;
  // Checked before the casts below, which would wrap: 4294967297 would become id 1 and could be
  // taken for another session.
  if (*id == 0 || *id > UINT32_MAX || *pid == 0 || *pid > UINT32_MAX) return std::nullopt;
  RecordedSession entry;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    entry.session.args.push_back(arg.get<std::string>());
  }
  entry.session.id = static_cast<std::uint32_t>(*id);
  entry.session.pid = static_cast<std::uint32_t>(*pid);
  entry.session.serial = *serial;
  entry.session.title = *title;
  // Records from before servers were kept have none: the local server's.
  if (const auto server = item.find("server"); server != item.end()) {
    if (!server->is_string()) return std::nullopt;
    entry.session.server = server->get<std::string>();
  }
  entry.program = *program;
  entry.identity = {.start_time = *start_time, .program = *image};
  return entry;
}

}  // namespace

std::string session_record_text(const std::vector<RecordedSession>& sessions) {
  Json list = Json::array();
  for (const auto& entry : sessions) {
    Json item = Json::object();
    item["id"] = entry.session.id;
    item["serial"] = entry.session.serial;
    item["title"] = entry.session.title;
    item["args"] = entry.session.args;
    item["server"] = entry.session.server;
    item["program"] = entry.program;
    item["pid"] = entry.session.pid;
    item["start_time"] = entry.identity.start_time;
    item["image"] = entry.identity.program;
    list.push_back(std::move(item));
  }
  Json record = Json::object();
  record["sessions"] = std::move(list);
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw on them.
  return record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<RecordedSession> parse_session_record(std::string_view text) {
  // Kestrix writes no byte-order mark: a file that starts with one is not ours.
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  // The false turns exceptions off: broken or empty text gives a discarded value, tested next.
  const auto record = nlohmann::json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return {};
  const auto list = record.find("sessions");
  if (list == record.end() || !list->is_array()) return {};
  std::vector<RecordedSession> sessions;
  // A bad entry is skipped alone, and the good ones around it are still returned.
  for (const auto& item : *list)
    if (auto entry = entry_of(item)) sessions.push_back(std::move(*entry));
  return sessions;
}

std::optional<fs::path> default_session_record_path() {
  auto base = platform::user_state_dir();
  if (!base) return std::nullopt;
  return *base / "kestrix" / "sessions.json";
}

std::vector<RecordedSession> SessionRecorder::read() const {
  // The name itself must be the file: a link is not followed, wherever it leads.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file_, ec)) || ec) return {};
  const auto text = platform::read_regular_file(file_, kMaxSessionRecordBytes);
  if (!text) return {};
  return parse_session_record(*text);
}

std::expected<void, std::string> SessionRecorder::save(SessionTable& table) {
  // Held from the snapshot to the end of the write, so that of two saves at once the older
  // snapshot cannot land on top of the newer one.
  std::lock_guard lock(mutex_);
  std::vector<RecordedSession> running;
  {
    // Only the copying happens under the table's lock; the file is written after it is released,
    // so a slow disk does not hold up the session list.
    std::lock_guard table_lock(table.mutex);
    for (const auto& [id, entry] : table.entries) {
      if (!entry.record.running || !entry.identity) continue;
      running.push_back({.session = entry.record, .program = entry.program, .identity = *entry.identity});
    }
  }
  // The table is unordered; sorting by id makes the same sessions give the same text.
  std::ranges::sort(running, {}, [](const RecordedSession& r) { return r.session.id; });
  if (running.empty()) return forget_all();
  if (auto folder = platform::create_private_directory(file_.parent_path()); !folder)
    return std::unexpected(folder.error());
  return platform::replace_file(file_, session_record_text(running));
}

std::expected<void, std::string> SessionRecorder::forget_all() {
  // With nothing running there is nothing to keep: no file, and no folder
  // made for it, so a run that started no session leaves no trace.
  std::error_code ec;
  const auto status = fs::symlink_status(file_, ec);
  // No file is already the wanted result, and a status that cannot be read also ends here without
  // an error.
  if (ec || !fs::exists(status)) return {};
  // A link is removed itself, not what it points to; a folder or anything else under this name is
  // left alone.
  if (!fs::is_regular_file(status) && !fs::is_symlink(status)) return {};
  // remove also answers false when the file vanished in the meantime; only a set error code is a
  // failure.
  if (!fs::remove(file_, ec) && ec) return std::unexpected(ec.message());
  return {};
}

void save_session_record(SessionTable& table) {
  // The shared copy keeps the recorder alive through the save even if the registry drops its own
  // meanwhile. The lock must be released first, since save locks the same mutex again. A failed
  // save is ignored, so the caller's stop or exit handling goes on.
  std::shared_ptr<SessionRecorder> recorder;
  {
    std::lock_guard lock(table.mutex);
    recorder = table.recorder;
  }
  if (recorder) (void)recorder->save(table);
}

}  // namespace kx
