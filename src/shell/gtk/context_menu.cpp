#include "shell/gtk/context_menu.h"

#include <vector>

namespace kx::shell::gtk {

namespace {

bool is_editing(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

void keep_editing_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> kept;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!kept.empty() && !webkit_context_menu_item_is_separator(kept.back())) kept.push_back(item);
    } else if (is_editing(webkit_context_menu_item_get_stock_action(item))) {
      kept.push_back(item);
    }
  }
  if (!kept.empty() && webkit_context_menu_item_is_separator(kept.back())) kept.pop_back();
  for (auto* item : kept) g_object_ref(item);
  webkit_context_menu_remove_all(menu);
  for (auto* item : kept) {
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
}

}  // namespace kx::shell::gtk
