#include "shell/gtk/window.h"

#include "shell/gtk/icon.h"

namespace kx::shell::gtk {

GtkWindow* create_main_window(const WindowSettings& settings) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  // Geometry hints reach the window manager (WM_NORMAL_HINTS), so the limit
  // holds for every way of resizing, not just for our own widgets.
  GdkGeometry limits{};
  limits.min_width = settings.min_width;
  limits.min_height = settings.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  return window;
}

void apply_app_icon(GtkWindow* window) {
  GList* icons = app_icon_list();
  gtk_window_set_icon_list(window, icons);
  // Dialogs opened later (the pickers) carry the same icon.
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace kx::shell::gtk
