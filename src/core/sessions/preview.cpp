#include "core/sessions/preview.h"

#include "core/tools/locator.h"
#include "platform/paths.h"

namespace kx {

std::string command_text(const std::optional<std::string>& program, const std::string& serial,
                         const std::vector<std::string>& args, platform::QuotingRule rule, const EnvVars& env) {
  const bool windows = rule == platform::QuotingRule::windows;
  std::string line;
  // The command prompt has no assignment for one command: `set` lasts for
  // the console, and its quoted form keeps the space before && out of the value.
  for (const auto& [name, value] : env)
    line += windows ? "set \"" + name + "=" + value + "\" && " : name + "=" + platform::posix_quoted(value) + " ";
  if (program)
    line += windows ? "\"" + *program + "\"" : platform::posix_quoted(*program);
  else
    line += "scrcpy";
  if (!serial.empty()) line += " -s " + platform::quoted(serial, rule);
  for (const auto& arg : args) {
    line += ' ';
    line += platform::quoted(arg, rule);
  }
  return line;
}

std::string preview_command(const std::optional<std::filesystem::path>& folder, const std::string& serial,
                            const std::vector<std::string>& args, const EnvVars& env) {
  std::optional<std::string> program;
  if (folder) program = platform::path_text(*folder / scrcpy_file_name());
  return command_text(program, serial, args, platform::native_quoting(), env);
}

std::string build_command(AppState& state, const std::string& serial, const std::vector<std::string>& args,
                          const AdbServer& server) {
  auto route = session_route(server, args);
  if (!route) return preview_command(resolve_scrcpy_dir(state), serial, args, server_env(server));
  std::vector<std::string> all = std::move(route->args);
  all.insert(all.end(), args.begin(), args.end());
  return preview_command(resolve_scrcpy_dir(state), serial, all, route->env);
}

}  // namespace kx
