// get_paths, set_dir, open_dir.
#include <mutex>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/tools/config_file.h"
#include "core/tools/locator.h"
#include "platform/error.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

// Commands run concurrently: two set_dir calls at once would share the
// configuration file's temporary file, and could leave the file naming one
// folder while the choice in force is the other. One at a time, file and
// choice always agree.
std::mutex set_dir_mutex;

CommandResult set_dir(const std::string& dir, AppState& state) {
  // The system would see only the part before a NUL and test another folder.
  if (platform::contains_nul(dir)) return std::unexpected(std::string(platform::kNulInArgument));
  const fs::path folder = platform::path_from_text(dir);
  if (!platform::is_directory(folder))
    return std::unexpected(platform::text(platform::Text::DirMissing, {{"dir", dir}}));
  if (!platform::is_regular_file(folder / scrcpy_file_name())) return std::unexpected(no_scrcpy_in_dir_text());
  const auto config = config_path();
  if (!config) return std::unexpected(std::string(platform::text(platform::Text::NoConfigDir)));
  {
    std::lock_guard writing(set_dir_mutex);
    if (auto written = write_config(*config, dir); !written) return std::unexpected(written.error());
    std::lock_guard lock(state.dir_mutex);
    state.dir_override = folder;
  }
  return to_json(tool_paths(state));
}

// Opens `folder` (a screenshot's folder, say) when given, else the scrcpy
// folder. Only an existing folder is handed to the system's opener, never a
// file, which the default handler might run.
CommandResult open_dir(const std::optional<std::string>& folder, AppState& state) {
  if (folder) {
    const fs::path path = platform::path_from_text(*folder);
    if (!platform::is_directory(path))
      return std::unexpected(platform::text(platform::Text::DirMissing, {{"dir", *folder}}));
    if (auto opened = platform::open_folder(path); !opened) return std::unexpected(opened.error());
    return Json(nullptr);
  }
  auto dir = require_scrcpy_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (auto opened = platform::open_folder(*dir); !opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace

void add_tool_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "get_paths", .result = record("ToolPaths")},
            [](const Args&, AppState& state) -> CommandResult { return to_json(tool_paths(state)); });
  table.add({.name = "set_dir", .args = {{"dir", text()}}, .result = record("ToolPaths")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(dir, args.string("dir"));
              return set_dir(dir, state);
            });
  table.add({.name = "open_dir", .args = {optional("dir", or_null(text()))}, .result = none()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(dir, args.optional_string("dir"));
              return open_dir(dir, state);
            });
}

}  // namespace kx
