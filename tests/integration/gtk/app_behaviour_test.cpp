// What a user meets on Linux beside the pages: a fatal start-up message in an error dialog they close, a right-click
// menu that offers editing only (Inspect too while debugging), and browser keys that do nothing but reach the
// page, on the real toolkit and engine.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display_harness.h"
#include "platform/gtk/app_page_behaviour.h"
#include "platform/gtk/gtk_window.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

// What the dialog showed while it was up, read from inside its own loop.
struct SeenDialog {
  std::string title;
  std::string text;
  bool modal = false;
  std::thread closer;  // clicks its Close button with the X server's pointer, as a user would
};

gboolean look_for_dialog(gpointer data) {
  auto* seen = static_cast<SeenDialog*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  GtkMessageDialog* dialog = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      dialog = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  g_list_free(toplevels);
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  GdkWindow* button_window = close ? gtk_widget_get_window(close) : nullptr;
  if (!button_window || !gtk_widget_get_mapped(close)) return G_SOURCE_CONTINUE;
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  seen->text = text ? text : "";
  g_free(text);
  seen->title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
  seen->modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  GtkAllocation place{};
  gtk_widget_get_allocation(close, &place);
  gint x = 0;
  gint y = 0;
  gdk_window_get_origin(button_window, &x, &y);
  const std::string at_x = std::to_string(x + place.x + place.width / 2);
  const std::string at_y = std::to_string(y + place.y + place.height / 2);
  seen->closer = std::thread([at_x, at_y] { run_program({"xdotool", "mousemove", at_x, at_y, "click", "1"}); });
  return G_SOURCE_REMOVE;
}

TEST(GtkFatalMessage, IsShownInAnErrorDialogUntilTheUserClosesIt) {
  auto platform = make_native_platform();
  const std::string message = "failed to build QIRANO AI OS desktop window: gtk_window_new failed";
  SeenDialog seen;
  const guint source = g_timeout_add(50, &look_for_dialog, &seen);
  platform->show_fatal_message(message);  // returns only once the dialog is closed
  if (seen.closer.joinable())
    seen.closer.join();
  else
    g_source_remove(source);
  EXPECT_EQ(seen.text, message);
  EXPECT_EQ(seen.title, "QIRANO AI OS");
  EXPECT_TRUE(seen.modal);
  // Nothing of it is left behind.
  GList* toplevels = gtk_window_list_toplevels();
  int dialogs = 0;
  for (GList* item = toplevels; item; item = item->next) dialogs += GTK_IS_MESSAGE_DIALOG(item->data) ? 1 : 0;
  g_list_free(toplevels);
  EXPECT_EQ(dialogs, 0);
}

TEST(GtkContextMenu, KeepsEditingItemsOnlyAndInspectWhileDebugging) {
  struct Case {
    WebKitContextMenuAction action;
    bool kept;
    bool kept_debugging;
  };
  for (const Case& c :
       {Case{WEBKIT_CONTEXT_MENU_ACTION_CUT, true, true}, Case{WEBKIT_CONTEXT_MENU_ACTION_COPY, true, true},
        Case{WEBKIT_CONTEXT_MENU_ACTION_PASTE, true, true}, Case{WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true, true},
        Case{WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false, true},
        Case{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false, false}, Case{WEBKIT_CONTEXT_MENU_ACTION_STOP, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false, false},
        Case{WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, false, false}}) {
    EXPECT_EQ(keeps_context_menu_action(c.action, false), c.kept) << c.action;
    EXPECT_EQ(keeps_context_menu_action(c.action, true), c.kept_debugging) << c.action;
  }
}

// The menus of a view's right-clicks, kept from the start of each emission: the shell's handler filters that very
// menu in place, so what it holds afterwards is what the user is offered (nothing at all when it is empty).
gboolean keep_menu(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  auto* menus = static_cast<std::vector<WebKitContextMenu*>*>(data);
  menus->push_back(WEBKIT_CONTEXT_MENU(g_object_ref(g_value_get_object(&values[1]))));
  return TRUE;
}

// A handler connected after the shell's: reached only when the shell's lets the menu be shown, and then given
// the menu as the user would see it. Nothing is shown in the test.
gboolean record_shown(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data);

std::vector<int> actions_of(WebKitContextMenu* menu) {
  std::vector<int> actions;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(item->data)));
  }
  return actions;
}

gboolean record_shown(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  static_cast<std::vector<std::vector<int>>*>(data)->push_back(actions_of(menu));
  return TRUE;
}

TEST(GtkContextMenu, ARealRightClickOffersNoBrowserItems) {
  LocalHttpServer server;
  ASSERT_TRUE(server.ok());
  server.add_file("index.html",
                  "<!doctype html><body style='margin:0'>"
                  "<a href='next.html' style='display:block;height:100px'>link</a>"
                  "<textarea id='t' style='display:block;width:300px;height:100px;margin:0;border:0'>some text"
                  "</textarea><script>window.addEventListener('load', () => {"
                  "  const t = document.getElementById('t'); t.focus(); t.select(); window.ipc.postMessage('ready'); })"
                  "</script>");
  auto platform = make_native_platform();
  auto loop = std::move(platform->create_event_loop()).value();
  WindowAttributes attributes;
  attributes.title = "context menu";
  attributes.inner_size = {300, 200};
  attributes.decorations = false;
  auto window = std::move(platform->create_window(*loop, attributes)).value();
  window->set_outer_position({100, 100});
  bool ready = false;
  WebViewSettings settings;
  settings.url = server.url("index.html");
  settings.on_ipc = [&](const std::string& text, const std::string&) { ready = ready || text.compare("ready") == 0; };
  auto view = platform->create_web_view(*window, std::move(settings));
  ASSERT_TRUE(view.ok()) << view.error();
  ASSERT_TRUE(pump_until([&] { return ready; }, 20s));
  GtkWindow* gtk_window = dynamic_cast<GtkShellWindow&>(*window).gtk_window();
  ASSERT_TRUE(pump_until([&] { return root_origin(gtk_window).x == 100 && root_origin(gtk_window).y == 100; }));
  std::vector<WebKitContextMenu*> menus;
  std::vector<std::vector<int>> shown;
  const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
  const gulong hook = g_signal_add_emission_hook(signal, 0, &keep_menu, &menus, nullptr);
  g_signal_connect(gtk_bin_get_child(GTK_BIN(gtk_window)), "context-menu", G_CALLBACK(&record_shown), &shown);

  // Over the link: the engine offers only link items (open, open in a new window, download, copy the address);
  // nothing is left, and no menu is shown.
  ASSERT_EQ(run_program({"xdotool", "mousemove", "150", "150", "click", "3"}), 0);
  ASSERT_TRUE(pump_until([&] { return menus.size() == 1; }, 20s)) << "no menu asked for";
  EXPECT_EQ(actions_of(menus[0]), std::vector<int>{});
  EXPECT_TRUE(shown.empty());
  // Over the selected text: the editing items, without separators or the input-method and Unicode submenus.
  ASSERT_EQ(run_program({"xdotool", "mousemove", "150", "250", "click", "3"}), 0);
  ASSERT_TRUE(pump_until([&] { return menus.size() == 2; }, 20s)) << "no menu asked for";
  ASSERT_EQ(shown.size(), 1u);
  const std::vector<int>& editing = shown[0];
  for (const int action : editing) {
    EXPECT_TRUE(keeps_context_menu_action(static_cast<WebKitContextMenuAction>(action), false)) << action;
  }
  for (const int action : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                           WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    EXPECT_NE(std::find(editing.begin(), editing.end(), action), editing.end()) << action;
  }
  g_signal_remove_emission_hook(signal, hook);
  for (WebKitContextMenu* menu : menus) g_object_unref(menu);
}

// The keys a browser binds (reload, find, print, save, back) reach the page as plain keys and do nothing else:
// WebKitGTK leaves such accelerators to the application, and the shell binds none.
TEST(GtkBrowserKeys, ReachThePageAndNeitherReloadNorGoBack) {
  LocalHttpServer server;
  ASSERT_TRUE(server.ok());
  const std::string script =
      "<script>window.addEventListener('load', () => window.ipc.postMessage('loaded ' + location.pathname));"
      "window.addEventListener('keydown', (e) => window.ipc.postMessage('key ' + e.key));</script>";
  server.add_file("first.html", "<!doctype html><body>first" + script);
  server.add_file("second.html", "<!doctype html><body>second" + script);
  auto platform = make_native_platform();
  auto loop = std::move(platform->create_event_loop()).value();
  WindowAttributes attributes;
  attributes.title = "browser keys";
  attributes.inner_size = {300, 200};
  attributes.decorations = false;
  auto window = std::move(platform->create_window(*loop, attributes)).value();
  window->set_outer_position({100, 100});
  std::vector<std::string> posted;
  WebViewSettings settings;
  settings.url = server.url("first.html");
  settings.on_ipc = [&](const std::string& text, const std::string&) { posted.push_back(text); };
  auto view = platform->create_web_view(*window, std::move(settings));
  ASSERT_TRUE(view.ok()) << view.error();
  const auto count = [&](const std::string& text) { return std::count(posted.begin(), posted.end(), text); };
  ASSERT_TRUE(pump_until([&] { return count("loaded /first.html") == 1; }, 20s));
  // A page with a history behind it, as Alt+Left would need.
  view.value()->evaluate_script("location.href = 'second.html'");
  ASSERT_TRUE(pump_until([&] { return count("loaded /second.html") == 1; }, 20s));
  GtkWindow* gtk_window = dynamic_cast<GtkShellWindow&>(*window).gtk_window();
  ASSERT_TRUE(pump_until([&] { return root_origin(gtk_window).x == 100 && root_origin(gtk_window).y == 100; }));
  ASSERT_EQ(run_program({"xdotool", "mousemove", "200", "150", "click", "1"}), 0);  // the page has the focus
  ASSERT_EQ(run_program({"xdotool", "key", "F5", "ctrl+r", "ctrl+f", "ctrl+p", "ctrl+s", "alt+Left", "Escape"}), 0);
  // The last key reached the page after all the others: whatever they did has been done.
  ASSERT_TRUE(pump_until([&] { return count("key Escape") == 1; }, 20s));
  EXPECT_EQ(count("key F5"), 1);
  EXPECT_EQ(count("key ArrowLeft"), 1);
  view.value()->evaluate_script("window.ipc.postMessage('still ' + location.pathname)");
  ASSERT_TRUE(pump_until([&] { return count("still /second.html") == 1 || count("still /first.html") == 1; }, 20s));
  EXPECT_EQ(count("still /second.html"), 1) << "went back";
  EXPECT_EQ(count("loaded /second.html"), 1) << "reloaded";
  EXPECT_EQ(count("loaded /first.html"), 1) << "went back";
}

}  // namespace
}  // namespace qirano::gtk::testing
