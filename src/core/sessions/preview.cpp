#include "core/sessions/preview.h"

#include "core/tools/locator.h"
#include "platform/paths.h"

namespace kx {

std::string preview_command(const std::optional<std::filesystem::path>& folder, const std::string& serial,
                            const std::vector<std::string>& args) {
  std::string line = "scrcpy";
  if (folder) {
    line = '"';
    line += platform::path_text(*folder / scrcpy_file_name());
    line += '"';
  }
  if (!serial.empty()) line += " -s " + serial;
  for (const auto& arg : args) {
    line += ' ';
    // Only a space triggers quoting; quotes and backslashes inside stay as they are.
    if (arg.find(' ') != std::string::npos)
      line += "\"" + arg + "\"";
    else
      line += arg;
  }
  return line;
}

std::string build_command(AppState& state, const std::string& serial, const std::vector<std::string>& args) {
  return preview_command(resolve_scrcpy_dir(state), serial, args);
}

}  // namespace kx
