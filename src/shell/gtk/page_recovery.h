#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kx::shell::gtk {

// Keeps the window from staying blank when the view's web process crashes or
// is killed: the page is loaded again, once per ended process, and a notice
// bar above it says what happened. If the process ends again before the
// reloaded page has finished loading, the page is not reloaded a second time
// (that would loop); the notice then offers a button to try again.
// Returns the notice bar (hidden until needed), for the caller to place.
GtkWidget* recover_page_after_crashes(WebKitWebView* view);

}  // namespace kx::shell::gtk
