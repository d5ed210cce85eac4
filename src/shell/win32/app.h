#pragma once
// The Win32 window's start, for kx::shell::run and for a harness built around
// the same window (shell/harness/).
#include <windows.h>

#include <functional>

#include "WebView2.h"
#include "shell/host/page_host.h"
#include "shell/shell.h"

namespace kx::shell::win32 {

// The running window as a harness reaches it (UI thread only).
class WindowAccess {
 public:
  virtual ~WindowAccess() = default;
  virtual HostPrimitives& host() = 0;
  virtual PageHost& page() = 0;
  // Null until the web view exists, and while it is made again.
  virtual ICoreWebView2* view() const = 0;
  virtual HWND hwnd() const = 0;
};

// Runs once, before the window exists and before the page is loaded.
using WindowOpened = std::function<void(WindowAccess& window)>;

// kx::shell::run; `opened` may be empty.
int run_window(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
               const WindowOpened& opened);

}  // namespace kx::shell::win32
