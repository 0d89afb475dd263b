// Loading a view's start page again: a load the engine neither commits nor fails is issued once more, and only
// once, against a server that holds requests without answering them.
#include "platform/gtk/start_page_reload.h"

#include <gtest/gtest.h>

#include "display_harness.h"
#include "platform/native.h"
#include "scripted_server.h"

namespace qirano::gtk::testing {
namespace {

void count_commit(WebKitWebView*, WebKitLoadEvent event, gpointer commits) {
  if (event == WEBKIT_LOAD_COMMITTED) ++*static_cast<int*>(commits);
}

TEST(GtkStartPageReload, ALoadThatHangsIsIssuedOnceMoreAndNoMore) {
  const auto platform = make_native_platform();  // opens the display
  constexpr auto patience = 300ms;
  const struct {
    const char* name;
    int held;  // requests the server never answers before it answers the next
    bool commits;
  } rows[] = {
      {"the first try hangs: the second is answered", 1, true},
      {"both tries hang: there is no third, which would be answered", 2, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server(ServerMode::HoldThenPage, 0, "<!doctype html><p>start</p>", 200, row.held);
    ASSERT_TRUE(server.ok());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    int commits = 0;
    g_signal_connect(view, "load-changed", G_CALLBACK(&count_commit), &commits);
    {
      StartPageReload reload(WEBKIT_WEB_VIEW(view), local_url(server.port(), "start"), patience);
      reload.load();
      if (row.commits) {
        EXPECT_TRUE(pump_until([&] { return commits == 1; }, 30s));
      } else {
        // Nothing is to happen; many times the patience shows that it does not.
        EXPECT_FALSE(pump_until([&] { return commits > 0; }, 10 * patience));
      }
    }
    gtk_widget_destroy(window);
  }
}

}  // namespace
}  // namespace qirano::gtk::testing
