#include "core/sessions/preview.h"

#include "core/tools/locator.h"
#include "platform/paths.h"

namespace kx {

std::string command_text(const std::optional<std::string>& program, const std::string& serial,
                         const std::vector<std::string>& args, platform::QuotingRule rule) {
  std::string line = "scrcpy";
  if (program)
    line = rule == platform::QuotingRule::windows ? "\"" + *program + "\"" : platform::posix_quoted(*program);
  if (!serial.empty()) line += " -s " + platform::quoted(serial, rule);
  for (const auto& arg : args) {
    line += ' ';
    line += platform::quoted(arg, rule);
  }
  return line;
}

std::string preview_command(const std::optional<std::filesystem::path>& folder, const std::string& serial,
                            const std::vector<std::string>& args) {
  std::optional<std::string> program;
  if (folder) program = platform::path_text(*folder / scrcpy_file_name());
  return command_text(program, serial, args, platform::native_quoting());
}

std::string build_command(AppState& state, const std::string& serial, const std::vector<std::string>& args) {
  return preview_command(resolve_scrcpy_dir(state), serial, args);
}

}  // namespace kx
