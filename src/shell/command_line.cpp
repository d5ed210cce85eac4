#include "shell/command_line.h"

namespace kx::shell {

std::expected<LaunchOptions, std::string> parse_launch_options(std::span<const std::string_view> args) {
  LaunchOptions options;
  for (const auto arg : args) {
    if (arg == "--automation")
      options.automation = true;
    else
      return std::unexpected("unknown argument: " + std::string(arg) + " (the only option is --automation)");
  }
  return options;
}

}  // namespace kx::shell
