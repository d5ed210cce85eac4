#include "shell/gtk/theme.h"

#include <cstdio>
#include <string>

#include "shell/gtk/web_view.h"
#include "shell/theme.h"

namespace kx::shell::gtk {

namespace {

std::filesystem::path theme_file() {
  return data_dir() / "theme";
}

}  // namespace

void apply_theme(WebKitWebView* view, bool dark) {
  GdkRGBA colour{};
  const std::string spec(page_background(dark));
  if (gdk_rgba_parse(&colour, spec.c_str())) webkit_web_view_set_background_color(view, &colour);
  // Setting the value reloads GTK's whole theme (about 18 ms under Xvfb), even
  // when it does not change: at start-up that held back the page's load.
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefers_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
  if ((prefers_dark != FALSE) != dark)
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

std::optional<bool> saved_theme() {
  return read_saved_theme(theme_file());
}

void remember_theme(bool dark) {
  // Only the first frame of the next start depends on it: a failure is worth a
  // line on standard error, not an error for the page.
  if (auto saved = save_theme(theme_file(), dark); !saved)
    std::fprintf(stderr, "kestrix: the theme was not saved: %s\n", saved.error().c_str());
}

}  // namespace kx::shell::gtk
