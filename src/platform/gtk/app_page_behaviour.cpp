// What makes a WebKitGTK view behave as an app's page, not a browser's: its right-click menu and its gestures.
#include "platform/gtk/app_page_behaviour.h"

#include <vector>

namespace qirano::gtk {

namespace {

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  const bool developer_tools = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) != 0;
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    // Separators go too: what is left is one short group.
    if (webkit_context_menu_item_is_separator(entry) ||
        !keeps_context_menu_action(webkit_context_menu_item_get_stock_action(entry), developer_tools)) {
      dropped.push_back(entry);
    }
  }
  for (WebKitContextMenuItem* entry : dropped) webkit_context_menu_remove(menu, entry);
  // TRUE: no menu is shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_tools) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return developer_tools;
    default: return false;
  }
}

void behave_as_app_page(WebKitWebView* view) {
  // Off by default in WebKitGTK 4.1; said here so that no later default turns a swipe into a page change.
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view), FALSE);
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace qirano::gtk
