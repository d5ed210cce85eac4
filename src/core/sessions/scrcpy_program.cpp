#include "core/sessions/scrcpy_program.h"

#include <system_error>

#include "core/tools/locator.h"
#include "platform/paths.h"

namespace kx {

std::expected<ScrcpyProgram, std::string> require_scrcpy_program(AppState& state) {
  auto folder = require_scrcpy_dir(state);
  if (!folder) return std::unexpected(folder.error());
  auto program = *folder / scrcpy_file_name();
  if (!platform::is_regular_file(program)) return std::unexpected(no_scrcpy_exe_text());
  // The child starts inside the folder; a relative program path would then be
  // looked up from there instead of from our working directory.
  std::error_code ec;
  if (auto absolute = std::filesystem::absolute(program, ec); !ec) program = std::move(absolute);
  return ScrcpyProgram{std::move(*folder), std::move(program)};
}

}  // namespace kx
