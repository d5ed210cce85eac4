#include "core/tools/config_file.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {

namespace {

// The file's members, when it is a file Kestrix can read.
std::optional<Json> parse_config(const std::filesystem::path& config_file) {
  // A folder, a named pipe, a device or an over-large file in its place is as
  // unreadable as a missing file, and is never waited on nor read.
  const auto read = platform::read_regular_file(config_file, kMaxConfigBytes);
  if (!read) return std::nullopt;
  const std::string& bytes = *read;
  if (!platform::is_valid_utf8(bytes)) return std::nullopt;
  // A byte-order mark is not JSON (the parser would skip it); such a file is
  // not one we wrote.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto parsed = Json::parse(bytes, nullptr, false, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Writers of the file, one at a time: each keeps what the others wrote.
std::mutex write_mutex;

std::expected<void, std::string> write_member(const std::filesystem::path& config_file, const std::string& key,
                                              Json value) {
  // The user never chose these places: the text says which one failed.
  const auto failed = [](const std::filesystem::path& where, const std::string& error) {
    return std::unexpected(
        platform::text(platform::Text::SaveConfigFailed, {{"path", platform::path_text(where)}, {"error", error}}));
  };
  const std::lock_guard lock(write_mutex);
  // Only Kestrix's own members are kept, the folder first; anything else in
  // the file is not ours and goes, as it always did.
  const Json before = parse_config(config_file).value_or(Json::object());
  Json members = Json::object();
  for (const char* known : {"scrcpy_dir", "adb_servers"})
    if (before.contains(known)) members[known] = before[known];
  members[key] = std::move(value);
  const auto parent = config_file.parent_path();
  if (!parent.empty()) {
    if (auto made = platform::create_directories(parent); !made) return failed(parent, made.error());
  }
  const auto text = members.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = platform::replace_file(config_file, text); !written) return failed(config_file, written.error());
  return {};
}

std::optional<std::string> parse_saved_dir(const std::filesystem::path& config_file) {
  const auto parsed = parse_config(config_file);
  if (!parsed) return std::nullopt;
  const auto it = parsed->find("scrcpy_dir");
  if (it == parsed->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The last answer, for the file as it was then. Every call that needs the
// scrcpy folder asks, so the file is read again only when it has changed.
struct Remembered {
  std::filesystem::path file;
  platform::FileStamp stamp;
  std::optional<std::string> dir;
};
std::mutex remembered_mutex;
std::optional<Remembered> remembered;

}  // namespace

std::optional<std::string> read_saved_dir(const std::filesystem::path& config_file) {
  // Stamped before reading: a change during the read leaves a newer file
  // than the stamp says, which the next call reads again.
  const auto stamp = platform::file_stamp(config_file);
  if (!stamp) return std::nullopt;
  {
    std::lock_guard lock(remembered_mutex);
    if (remembered && remembered->file == config_file && remembered->stamp == *stamp) return remembered->dir;
  }
  auto dir = parse_saved_dir(config_file);
  std::lock_guard lock(remembered_mutex);
  // A file changed just now may change again without its stamp showing it.
  if (stamp->settled)
    remembered = Remembered{config_file, *stamp, dir};
  else
    remembered.reset();
  return dir;
}

std::string config_text(const std::string& dir) {
  Json value = Json::object();
  value["scrcpy_dir"] = dir;
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<void, std::string> write_config(const std::filesystem::path& config_file, const std::string& dir) {
  return write_member(config_file, "scrcpy_dir", dir);
}

std::vector<std::string> read_saved_servers(const std::filesystem::path& config_file) {
  std::vector<std::string> servers;
  const auto parsed = parse_config(config_file);
  if (!parsed) return servers;
  const auto it = parsed->find("adb_servers");
  if (it == parsed->end() || !it->is_array()) return servers;
  for (const auto& item : *it)
    if (item.is_string()) servers.push_back(item.get<std::string>());
  return servers;
}

std::expected<void, std::string> write_saved_servers(const std::filesystem::path& config_file,
                                                     const std::vector<std::string>& servers) {
  return write_member(config_file, "adb_servers", Json(servers));
}

}  // namespace kx
