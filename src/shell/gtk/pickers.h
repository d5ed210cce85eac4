#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/shell_args.h"

namespace kx::shell::gtk {

// The chosen path, or nullopt when the user cancelled.
using PickDone = std::function<void(std::optional<std::string>)>;

// Native pickers, modal to `parent`; `done` runs on the UI thread when the
// dialog is answered.
void pick_folder(GtkWindow* parent, const std::string& title, PickDone done);
void pick_file(GtkWindow* parent, const FilePickRequest& request, PickDone done);

}  // namespace kx::shell::gtk
