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

std::optional<std::string> parse_saved_dir(const std::filesystem::path& config_file) {
  // A folder, a named pipe, a device or an over-large file in its place is as
  // unreadable as a missing file, and is never waited on nor read.
  const auto read = platform::read_regular_file(config_file, kMaxConfigBytes);
  if (!read) return std::nullopt;
  const std::string& bytes = *read;
  if (!platform::is_valid_utf8(bytes)) return std::nullopt;
  // A byte-order mark is not JSON (the parser would skip it); such a file is
  // not one we wrote.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const auto parsed = nlohmann::json::parse(bytes, nullptr, false, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto it = parsed.find("scrcpy_dir");
  if (it == parsed.end() || !it->is_string()) return std::nullopt;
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
  // The user never chose these places: the text says which one failed.
  const auto failed = [](const std::filesystem::path& where, const std::string& error) {
    return std::unexpected(
        platform::text(platform::Text::SaveConfigFailed, {{"path", platform::path_text(where)}, {"error", error}}));
  };
  const auto parent = config_file.parent_path();
  if (!parent.empty()) {
    if (auto made = platform::create_directories(parent); !made) return failed(parent, made.error());
  }
  if (auto written = platform::replace_file(config_file, config_text(dir)); !written)
    return failed(config_file, written.error());
  return {};
}

}  // namespace kx
