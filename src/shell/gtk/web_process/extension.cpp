// The module WebKit loads into the page's web process (see web_view.cpp).
// It only narrows the font lookups of the faces the page names; see
// page_fonts.h.
#include <webkit2/webkit-web-extension.h>

#include "shell/gtk/web_process/page_fonts.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  kx::shell::web_process::narrow_installed_faces(FcConfigGetCurrent(), kx::shell::web_process::kPageFaces);
}
