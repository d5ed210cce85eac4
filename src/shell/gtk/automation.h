#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kx::shell::gtk {

// Lets WebDriver drive the window: each automation session is told the
// program's name and version and gets the main view (created as controlled by
// automation) as its browsing context; when the session closes that context,
// the window is destroyed and the program ends.
void offer_to_automation(WebKitWebView* view, GtkWindow* window);

}  // namespace kx::shell::gtk
