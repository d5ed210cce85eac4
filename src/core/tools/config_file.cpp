#include "core/tools/config_file.h"

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kx {

std::optional<std::string> read_saved_dir(const std::filesystem::path& config_file) {
  // A folder, a named pipe or a device in its place is as unreadable as a
  // missing file, and is never waited on.
  const auto read = platform::read_regular_file(config_file);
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

std::string config_text(const std::string& dir) {
  Json value = Json::object();
  value["scrcpy_dir"] = dir;
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<void, std::string> write_config(const std::filesystem::path& config_file, const std::string& dir) {
  const auto parent = config_file.parent_path();
  if (!parent.empty()) {
    if (auto made = platform::create_directories(parent); !made) return made;
  }
  return platform::replace_file(config_file, config_text(dir));
}

}  // namespace kx
