/* The engine's floor for the end-to-end benchmarks: WebKitGTK views showing pages, nothing else.
 * bare_view URL                   one window, one view
 * bare_view URL URL2 [shared]     two windows; with "shared" the second view shares the first one's web process */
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

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    g_printerr("usage: %s URL [URL2 [shared]]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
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
