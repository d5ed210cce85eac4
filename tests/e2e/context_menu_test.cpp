// The web view's context menu, built the way WebKit builds it for a page, a
// text field and a selection, after our filter. Needs a display (with_xvfb.sh).
#include "shell/gtk/context_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <initializer_list>
#include <vector>

namespace kx::shell::gtk {
namespace {

constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

WebKitContextMenu* menu_of(std::initializer_list<WebKitContextMenuAction> actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const auto action : actions)
    webkit_context_menu_append(menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                                          : webkit_context_menu_item_new_from_stock_action(action));
  return menu;
}

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> out;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    out.push_back(webkit_context_menu_item_is_separator(item) ? kSeparator
                                                              : webkit_context_menu_item_get_stock_action(item));
  }
  return out;
}

class ContextMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(ContextMenu, ThePageItselfOffersNoBrowsingItems) {
  WebKitContextMenu* menu = menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                     WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
                                     WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT});
  keep_editing_items(menu);
  EXPECT_TRUE(actions_of(menu).empty());
  g_object_unref(menu);
}

TEST_F(ContextMenu, TextFieldsKeepTheirEditingMenu) {
  WebKitContextMenu* menu =
      menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
               WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
               kSeparator, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
               WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT});
  keep_editing_items(menu);
  EXPECT_EQ(actions_of(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                           WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                                           kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  g_object_unref(menu);
}

TEST_F(ContextMenu, SelectedTextKeepsCopy) {
  WebKitContextMenu* menu =
      menu_of({WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
               WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT});
  keep_editing_items(menu);
  EXPECT_EQ(actions_of(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY}));
  g_object_unref(menu);
}

}  // namespace
}  // namespace kx::shell::gtk
