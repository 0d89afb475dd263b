// The engine's developer tools follow the view's setting: on only when the shell asks for them (debug switch).
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "display_harness.h"
#include "platform/gtk/gtk_window.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

TEST(GtkDeveloperTools, FollowTheViewSettings) {
  auto platform = make_native_platform();
  auto loop = std::move(platform->create_event_loop()).value();
  // Both settings are checked with one event loop, each with a fresh window and view.
  for (const bool wanted : {true, false}) {
    WindowAttributes attributes;
    attributes.title = "tools";
    attributes.inner_size = {200, 100};
    auto window = std::move(platform->create_window(*loop, attributes)).value();
    WebViewSettings settings;
    settings.url = "about:blank";
    settings.developer_tools = wanted;
    auto view = platform->create_web_view(*window, std::move(settings));
    ASSERT_TRUE(view.ok()) << view.error();
    // The web view is expected to be the window's single child.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(dynamic_cast<GtkShellWindow&>(*window).gtk_window()));
    ASSERT_TRUE(child && WEBKIT_IS_WEB_VIEW(child));
    WebKitSettings* engine = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(child));
    // The engine reports a gboolean, so it is compared with TRUE to get a bool that can match
    // wanted.
    EXPECT_EQ(webkit_settings_get_enable_developer_extras(engine) == TRUE, wanted);
  }
}

}  // namespace
}  // namespace qirano::gtk::testing
