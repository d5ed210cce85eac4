#pragma once
// The window program's own command-line options.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kx::shell {

struct LaunchOptions {
  bool automation = false;  // --automation: a WebDriver session may drive the window
};

// Every argument must be known: a mistyped option fails instead of starting a
// window that silently ignores it.
std::expected<LaunchOptions, std::string> parse_launch_options(std::span<const std::string_view> args);

}  // namespace kx::shell
