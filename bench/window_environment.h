#pragma once
// A program started with the WebKit environment the window gives itself, so
// that the empty web view, the yardstick of the window's figures, starts as
// the window does: what that environment costs or saves, the yardstick gets
// too.
#include <string>
#include <vector>

#include "shell/web_view_environment.h"

namespace kx::bench {

// `argv` behind /usr/bin/env NAME=VALUE … .
inline std::vector<std::string> with_window_environment(const std::vector<std::string>& argv) {
  std::vector<std::string> line{"/usr/bin/env"};
  for (const auto& setting : kx::shell::kWebViewEnvironment)
    line.push_back(std::string(setting.name) + "=" + setting.value);
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

}  // namespace kx::bench
