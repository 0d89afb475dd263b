// What makes a WebView2 page behave as an app's, not a browser's: its settings and its right-click menu.
#pragma once

#include <string_view>

// The SDK's interfaces, declared as its header declares them.
struct ICoreWebView2ContextMenuRequestedEventArgs;
struct ICoreWebView2Settings;

namespace qirano::win32 {

// Whether the right-click menu keeps an item of the runtime's, by its unlocalised name: the editing ones always;
// "inspectElement" only while the developer tools are on; never Back, Forward, Reload, Save as, Print, View source,
// link, image or sharing items, nor any the runtime adds later.
bool keeps_context_menu_item(std::wstring_view name, bool developer_tools);

// Leaves only those items (and no separators) in the menu the runtime is about to show.
void filter_context_menu(ICoreWebView2ContextMenuRequestedEventArgs& args, bool developer_tools);

// The browser's own features off: the status bubble with a link's address, the browser's keys (F5, Ctrl+R, Ctrl+F,
// Ctrl+P, Ctrl+S, Alt+Left ...; left on while debugging, as they also open the developer tools), swipe navigation
// and pinch zoom. A runtime too old for one of these settings keeps that feature.
void apply_app_page_settings(ICoreWebView2Settings& settings, bool developer_tools);

}  // namespace qirano::win32
