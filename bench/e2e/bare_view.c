/* The engine's floor for the end-to-end benchmarks: WebKitGTK views showing pages, nothing else.
 * bare_view URL                   one window, one view
 * bare_view URL URL2 [shared]     two windows; with "shared" the second view shares the first one's web process
 * bare_view --resize URL          one bar-like window (undecorated, kept above, transparent, fixed size) whose page
 *                                 posts true or false to the "benchResize" handler to get the large or the small size */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static GtkWidget* show_in_window(GtkWidget* view, const char* title) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  return window;
}

/* The window calls the shell makes each time it lays out its island: no decorations, kept above, fixed-size
 * hints, resize, move to the top centre. */
static void place_bar(GtkWindow* window, gboolean large) {
  const int width = large ? 720 : 500, height = large ? 390 : 76;
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  GdkGeometry hints = {0};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, NULL, &hints, GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  gtk_window_resize(window, width, height);
  gtk_window_move(window, (1920 - width) / 2, 0);
}

static void on_resize_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer window) {
  (void)manager;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  place_bar(GTK_WINDOW(window), jsc_value_to_boolean(value));
}

static int run_resize(const char* url) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare bar");
  GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (visual) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::benchResize", G_CALLBACK(on_resize_message), window);
  webkit_user_content_manager_register_script_message_handler(manager, "benchResize");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  const GdkRGBA transparent = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  place_bar(GTK_WINDOW(window), FALSE);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    g_printerr("usage: %s URL [URL2 [shared]] | --resize URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  if (strcmp(argv[1], "--resize") == 0) return argc == 3 ? run_resize(argv[2]) : 2;
  GtkWidget* first = webkit_web_view_new();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(first), argv[1]);
  show_in_window(first, "bare view");
  if (argc >= 3) {
    gboolean shared = argc == 4 && strcmp(argv[3], "shared") == 0;
    GtkWidget* second = shared ? webkit_web_view_new_with_related_view(WEBKIT_WEB_VIEW(first)) : webkit_web_view_new();
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(second), argv[2]);
    show_in_window(second, "bare view 2");
  }
  gtk_main();
  return 0;
}
