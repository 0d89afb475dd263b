// What makes a WebKitGTK view behave as an app's page, not a browser's: its right-click menu and its gestures.
#pragma once

#include <webkit2/webkit2.h>

namespace qirano::gtk {

// Whether the page's right-click menu keeps an item of the engine's: the editing ones (cut, copy, paste, delete,
// select all, spelling, emoji) always; Inspect only while the developer tools are on; never Back, Forward, Reload,
// Stop, link, image, media or download items, and none the engine has no action for.
bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_tools);

// Filters the view's right-click menu (no menu at all when nothing is left) and turns off the back/forward swipe.
// WebKitGTK binds no browser keys (F5, Ctrl+R, Ctrl+F, Ctrl+P, Ctrl+S, Alt+Left) of its own: those are a browser
// application's accelerators, so the page gets them as plain keys. It shows no status bubble either.
void behave_as_app_page(WebKitWebView* view);

}  // namespace qirano::gtk
