#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>

namespace kx::shell::gtk {

// Kestrix's own data folder (local storage, the saved theme): named here, not
// after the executable, so a renamed binary keeps the page's preferences.
std::filesystem::path data_dir();

// The page's web view: its own website-data folder (local storage survives
// restarts), software rendering, no developer tools, the embedded page's
// scheme, navigation confined to the page's origin, an application's context
// menu, and the saved theme's background. Nothing is loaded yet.
WebKitWebView* create_web_view();

}  // namespace kx::shell::gtk
