#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/events.h"

namespace kx::shell::gtk {

// Files dragged onto the window are taken by the window, not by the web view:
// the page never reads a file itself, it is told the dropped paths through the
// "files-dropped" event, and while files hover over the window "file-drag"
// says so (see shell/dropped_files.h). Lives for the rest of the run.
void accept_file_drops(GtkWidget* window, WebKitWebView* view, EventSink& events);

}  // namespace kx::shell::gtk
