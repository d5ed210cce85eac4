#pragma once
#include <webkit2/webkit2.h>

namespace kx::shell::gtk {

// The response headers every page file is served with.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// Serves the embedded page under the page's scheme, from memory.
void register_page_scheme(WebKitWebContext* context);

}  // namespace kx::shell::gtk
