#pragma once
// The GTK window's start, for kx::shell::run and for a harness built around
// the same window (shell/harness/).
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/host/page_host.h"
#include "shell/shell.h"

namespace kx::shell::gtk {

// Runs once, on the UI thread, when the view and its page host exist and
// before the page is loaded.
using PageOpened = std::function<void(WebKitWebView* view, PageHost& page)>;

// kx::shell::run; `opened` may be empty.
int run_window(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
               const PageOpened& opened);

}  // namespace kx::shell::gtk
