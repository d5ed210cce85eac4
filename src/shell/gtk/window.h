#pragma once
#include <gtk/gtk.h>

#include "shell/shell.h"

namespace kx::shell::gtk {

// The main window: title, initial and minimum inner size, centred, resizable.
// Not shown yet.
GtkWindow* create_main_window(const WindowSettings& settings);

// Gives the window (and the dialogs opened later) the program's icon.
void apply_app_icon(GtkWindow* window);

}  // namespace kx::shell::gtk
