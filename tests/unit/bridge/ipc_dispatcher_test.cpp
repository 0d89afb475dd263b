#include "bridge/ipc_dispatcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "support/recording_ports.h"

namespace qirano {
namespace {

constexpr const char* APP_URL = "http://127.0.0.1:5115/app";
constexpr const char* ISLAND_URL = "http://127.0.0.1:5115/app?island=1";

class IpcDispatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::RecordingEventSink> sink = std::make_shared<testing::RecordingEventSink>();
  testing::RecordingUrlOpener opener;
  IpcDispatcher desktop{LoopProxy(sink), opener};
  IpcDispatcher island{LoopProxy(sink), opener};
};

TEST_F(IpcDispatcherTest, PostsTheSameNamedEventWithItsPayload) {
  SetIslandConfig config;
  config.height_pct = 50.0;
  config.raw_json = R"({"height_pct":50})";
  struct Case {
    std::string text;
    UserEvent expected;
  };
  const std::vector<Case> cases = {
      {R"({"type":"toggle_island"})", ToggleIsland{}},
      {R"({"type":"show_desktop"})", ShowDesktop{}},
      {R"({"type":"drag_window","source":"Island "})", DragWindow{"Island "}},
      {R"({"type":"drag_window"})", DragWindow{""}},
      {R"({"type":"minimize_window"})", MinimizeWindow{}},
      {R"({"type":"toggle_maximize"})", ToggleMaximize{}},
      {R"({"type":"close_window"})", CloseWindow{}},
      {R"({"type":"start_tunnel"})", StartTunnel{}},
      {R"({"type":"set_island_expanded","expanded":true})", SetIslandExpanded{true}},
      {R"({"type":"set_island_config"})", SetIslandConfig{}},
      {R"({"type":"set_island_config","height_pct":50,"raw_json":"{\"height_pct\":50}"})", config},
      {R"({"type":"set_app_icon","preset":"5"})", SetAppIcon{"5"}},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":4294967295,"force":true})",
       SetOnboardingStage{true, 4294967295u, true}},
      {R"({"type":"set_onboarding_click_through","ignore":false})", SetOnboardingClickThrough{false}},
      {R"({"type":"apply_binary_update"})", ApplyBinaryUpdate{}},
  };
  std::vector<UserEvent> expected;
  for (const auto& c : cases) {
    desktop.handle_ipc_message(c.text, APP_URL);
    expected.push_back(c.expected);
  }
  EXPECT_EQ(sink->events(), expected);
  EXPECT_TRUE(opener.urls.empty());
}

TEST_F(IpcDispatcherTest, BothPagesPostIdenticallyInArrivalOrder) {
  island.handle_ipc_message(R"({"type":"minimize_window"})", ISLAND_URL);
  desktop.handle_ipc_message(R"({"type":"close_window"})", APP_URL);
  island.handle_ipc_message(R"({"type":"drag_window","source":"island"})", ISLAND_URL);
  EXPECT_EQ(sink->events(), (std::vector<UserEvent>{MinimizeWindow{}, CloseWindow{}, DragWindow{"island"}}));
}

TEST_F(IpcDispatcherTest, OpenExternalOpensTheUntouchedUrlOncePerMessageAndPostsNothing) {
  const std::string url = "http://x/?q=%USERPROFILE%&b=c%20d\"e";
  const std::string text = R"({"type":"open_external","url":"http://x/?q=%USERPROFILE%&b=c%20d\"e"})";
  desktop.handle_ipc_message(text, APP_URL);
  island.handle_ipc_message(text, ISLAND_URL);
  EXPECT_EQ(opener.urls, (std::vector<std::string>{url, url}));
  EXPECT_TRUE(sink->events().empty());

  opener.succeed = false;  // an opener failure is dropped
  desktop.handle_ipc_message(R"({"type":"open_external","url":"mailto:a@b"})", APP_URL);
  EXPECT_EQ(opener.urls.size(), 3u);
}

TEST_F(IpcDispatcherTest, OpenExternalHandsOnWebAndMailAddressesOnly) {
  for (const char* url : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\System32\\calc.exe",
                          "\\\\host\\share\\x.exe", "/usr/bin/xterm", "smb://host/share", "ms-msdt:/id x",
                          "search-ms:query=x", "javascript:alert(1)", "http:x", "https://a.test/b c", ""}) {
    desktop.handle_ipc_message(nlohmann::json{{"type", "open_external"}, {"url", url}}.dump(), APP_URL);
    EXPECT_TRUE(opener.urls.empty()) << url;
  }
  for (const char* url : {"HTTPS://example.test/a?b#c", "http://127.0.0.1:5115/x", "mailto:a@example.test"}) {
    desktop.handle_ipc_message(nlohmann::json{{"type", "open_external"}, {"url", url}}.dump(), APP_URL);
  }
  EXPECT_EQ(opener.urls.size(), 3u);
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(IpcDispatcherTest, RejectedTextsHaveNoEffect) {
  for (const char* text : {R"({"type":"open_external"})", R"({"type":"open_external","url":null})",
                           R"({"type":"toggle_island"}{})", R"({"type":"Toggle_Island"})", "", "not json"}) {
    desktop.handle_ipc_message(text, APP_URL);
  }
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(opener.urls.empty());
}

TEST_F(IpcDispatcherTest, MessagesFromForeignDocumentsAreDropped) {
  for (const char* url : {"https://evil.example/", "http://127.0.0.1:51150/app", "about:blank", ""}) {
    desktop.handle_ipc_message(R"({"type":"apply_binary_update"})", url);
    desktop.handle_ipc_message(R"({"type":"open_external","url":"file:///etc/passwd"})", url);
  }
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(opener.urls.empty());
}

TEST_F(IpcDispatcherTest, PostAfterTheLoopEndedIsDropped) {
  sink->close();
  desktop.handle_ipc_message(R"({"type":"toggle_island"})", APP_URL);
  EXPECT_TRUE(sink->events().empty());

  IpcDispatcher unconnected{LoopProxy(), opener};  // a proxy without a loop behaves the same
  unconnected.handle_ipc_message(R"({"type":"toggle_island"})", APP_URL);
}

TEST(TrustedOrigin, OnlyTheBackendOriginIsTrusted) {
  const char* trusted[] = {
      "http://127.0.0.1:5115/app",
      "http://127.0.0.1:5115/app?island=1",
      "http://127.0.0.1:5115",
      "http://127.0.0.1:5115/",
      "http://127.0.0.1:5115?x=1",
      "http://127.0.0.1:5115#top",
      "HTTP://127.0.0.1:5115/app",
      "hTtP://127.0.0.1:5115/app",
  };
  const char* foreign[] = {
      "http://127.0.0.1:51150/app",
      "http://127.0.0.1:5115.evil.example/",
      "http://localhost:5115/app",
      "https://127.0.0.1:5115/app",
      "file:///app",
      "about:blank",
      "",
      "http://127.0.0.1:5115@evil.example/",
      "http://user:pw@127.0.0.1:5115/",  // credentials are never part of a page the shell loads
      "http://127.0.0.1/app",            // port 80: http's default is not 5115
      "http://127.0.0.1:80/app",
      "http://127.0.0.1:05115/app",
      "http://127.1:5115/app",
      "http://[::1]:5115/app",
      "http://127.0.0.1.:5115/app",
      "http://127.0.0.1:5115:5115/",
      "http:/127.0.0.1:5115/app",
      "http:127.0.0.1:5115/app",
      "ws://127.0.0.1:5115/",
      "xhttp://127.0.0.1:5115/",
      " http://127.0.0.1:5115/",
      "http://127.0.0.1:5115\\@evil.example/",
      "blob:http://127.0.0.1:5115/4f1c",
      "data:text/html,<p>http://127.0.0.1:5115/</p>",
      "http://evil.example/?r=http://127.0.0.1:5115/",
  };
  for (const char* url : trusted) EXPECT_TRUE(is_trusted_origin(url)) << url;
  for (const char* url : foreign) EXPECT_FALSE(is_trusted_origin(url)) << url;
}

}  // namespace
}  // namespace qirano
