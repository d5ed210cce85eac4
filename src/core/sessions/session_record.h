#pragma once
// The record of the sessions that run: a small JSON file in the user's state
// folder, rewritten whenever a session starts or ends, so that the next run
// can find the sessions this one leaves running (see adoption.h).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/records.h"
#include "platform/process_identity.h"

namespace kx {

struct SessionTable;

// One running session as the record keeps it.
struct RecordedSession {
  // Its id, serial, title, arguments, server and process id (the flags are
  // not kept).
  Session session;
  // The scrcpy that was started, as given to the system.
  std::string program;
  // Its process as the system told it right after the start.
  platform::ProcessIdentity identity;
};

// Far more than any real record (a few hundred bytes per session); a larger
// file is not one of ours and is not read.
inline constexpr std::size_t kMaxSessionRecordBytes = 1024 * 1024;

// The file's bytes: {"sessions":[{id, serial, title, args, server, program,
// pid, start_time, image}, …]}; server is "" for the local one, and a record
// without it (written before servers were kept) is read as the local one's.
std::string session_record_text(const std::vector<RecordedSession>& sessions);

// The sessions a record's text holds. Text that is not such a record (not
// JSON, a byte-order mark, another shape) holds none; an entry that is damaged (a field missing
// or of the wrong type, id or pid 0) is skipped and the others are kept.
std::vector<RecordedSession> parse_session_record(std::string_view text);

// The record's place: "<state folder>/kestrix/sessions.json"; nullopt when
// the system names no state folder.
std::optional<std::filesystem::path> default_session_record_path();

// Reads and writes one record file. Writing goes through a private folder
// (0700, created as needed, never a link), an exclusive temporary file
// (0600) and a rename, so the record is never half-written and a planted link
// can neither redirect the write nor be read: a record that is a link is
// ignored.
class SessionRecorder {
 public:
  explicit SessionRecorder(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // The recorded sessions; none when the file is missing, is not a regular
  // file of its own (a link), is too large or is not a record.
  std::vector<RecordedSession> read() const;

  // Writes the running sessions of the table. Each write takes its picture of
  // the table under its own lock, so the last write always holds the last
  // state. With none running the file is removed. Errors: the system error
  // text.
  std::expected<void, std::string> save(SessionTable& table);

 private:
  std::expected<void, std::string> forget_all();

  std::filesystem::path file_;
  std::mutex mutex_;  // taken before the session lock, never the other way round
};

// Saves the table's record, when the table keeps one. Must be called without
// the session lock. A failed write is not reported: the sessions run on, and
// the next write tries again.
void save_session_record(SessionTable& table);

}  // namespace kx
