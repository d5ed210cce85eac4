#pragma once
#include <gtk/gtk.h>

#include "shell/shell.h"

namespace kx::shell::gtk {

// The main window: title, initial and minimum inner size, centred, resizable,
// with the program's icon. Not shown yet.
GtkWindow* create_main_window(GtkApplication* app, const WindowSettings& settings);

}  // namespace kx::shell::gtk
