#pragma once
// The desktop window around the page. Knows nothing of adb or scrcpy: it moves
// JSON between the page and the command table, and delivers backend events.
#include <string>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"

namespace kx::shell {

struct WindowSettings {
  std::string title = "Kestrix";
  int width = 1180;
  int height = 780;
  int min_width = 960;
  int min_height = 640;
  // Lets a WebDriver session drive the window (kestrix --automation). Off by
  // default: an automated page can call every backend command.
  bool automation = false;
};

// Exit status when the window or its web view cannot be created.
inline constexpr int kStartFailure = 101;

// How the window's event queue is bounded. The page keeps the last 900
// console lines; queued lines beyond what it could show are left out under a
// counted line (the queue keeps the newest), so a flooding session costs
// bounded memory and an exit notice never waits behind a backlog. 800 keeps
// that counted line itself among the lines the page shows.
inline constexpr EventQueue::Limits kWindowEventLimits{.lines = 800, .bytes = 4u << 20};

// Opens the window, loads the embedded page and runs the event loop until the
// window is closed. Calls run on a pool of command workers over `commands`; `events`
// must be the EventSink of `state`. Returns the process exit status.
int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events);

}  // namespace kx::shell
