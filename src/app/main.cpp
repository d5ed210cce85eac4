// kestrix: the desktop window. The page in the window calls the same commands
// as kestrix-cli, on a small pool of command workers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/sessions/adoption.h"
#include "platform/console.h"
#include "platform/limits.h"
#include "shell/command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // (On Windows read from the UTF-16 command line.)
  const std::vector<std::string> given = kx::platform::program_arguments(argc, argv);
  const std::vector<std::string_view> args(given.begin(), given.end());
  const auto options = kx::shell::parse_launch_options(args);
  if (!options) {
    std::fprintf(stderr, "kestrix: %s\n", options.error().c_str());
    return 2;
  }
  kx::shell::WindowSettings settings;
  settings.automation = options->automation;
  kx::platform::raise_open_file_limit();
  kx::EventQueue events(kx::EventQueue::Overflow::kKeepNewest, kx::shell::kWindowEventLimits);
  kx::AppState state(events);
  // Sessions an earlier run left running are listed again before the page
  // first asks.
  kx::resume_session_record(state.sessions);
  const int status = kx::shell::run(settings, kx::command_table(), state, events);
  // The device followers' adb children are ended first: they would outlive
  // the window, each holding a connection to its adb server.
  state.tracker.follow({});
  // Ends without clean-up: a command may still be running on the command
  // thread, and sessions' threads may still emit; none of it is waited for.
  // (std::_Exit: no exit handlers run, as with quick_exit, which the Windows
  // C library lacks.)
  std::fflush(nullptr);
  std::_Exit(status);
}
