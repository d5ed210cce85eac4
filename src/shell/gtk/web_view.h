#pragma once
#include <webkit2/webkit2.h>

namespace kx::shell::gtk {

// The page's web view: its own website-data folder (local storage survives
// restarts), software rendering, no developer tools, the embedded page's
// scheme, and navigation confined to the page's origin. Nothing is loaded yet.
// With `automation`, its context accepts WebDriver sessions and the view is
// the one handed to them (see automation.h).
WebKitWebView* create_web_view(bool automation);

}  // namespace kx::shell::gtk
