#pragma once
#include <webkit2/webkit2.h>

namespace kx::shell::gtk {

// Leaves only the editing items of a context menu (cut, copy, paste, delete,
// select all, spelling, input methods, emoji) and the separators between
// them, none at either end and never two in a row.
void keep_editing_items(WebKitContextMenu* menu);

}  // namespace kx::shell::gtk
