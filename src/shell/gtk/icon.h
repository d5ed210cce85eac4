#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace kx::shell::gtk {

// The program's icon, drawn in code at the given edge length: a rounded tile
// in the brand gradient with a phone outline on it.
GdkPixbuf* draw_app_icon(int size);

// The icon at the sizes window managers ask for; the caller owns the list and
// its pixbufs (g_list_free_full(list, g_object_unref)).
GList* app_icon_list();

}  // namespace kx::shell::gtk
