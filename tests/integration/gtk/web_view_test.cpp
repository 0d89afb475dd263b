// WebKitGTK views: the window.ipc channel (exact text, page URL, secret check against frames and forgeries),
// the init script's place before the page, reloads and script evaluation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display_harness.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

using namespace std::string_literals;

// One delivery to the shell's on_ipc callback: the text as posted and the address of the document
// that posted it.
struct Posted {
  std::string text;
  std::string page_url;
};

// The head script posts in this order: a direct call to the handler that bypasses window.ipc, a
// non-string, a string with an embedded NUL, and a string with Arabic, a check mark, quotes and a
// backslash. It then forwards whatever the frame sends up. FRAME_URL is a placeholder that SetUp
// replaces.
const char* TOP_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>top</title><script>
  window.webkit.messageHandlers.qiranoIpc.postMessage("forged-top");
  window.ipc.postMessage({ not: "a string" });
  window.ipc.postMessage("nul:a\u0000b");
  window.ipc.postMessage("text:جزيرة ✓ \"q\" \\ end");
  window.addEventListener("message", (e) => window.ipc.postMessage("frame:" + e.data));
</script></head><body><iframe src="FRAME_URL"></iframe></body></html>)HTML";

// Another origin (same port, other host name): it gets no shim, no bridge, and cannot post on its own.
const char* FRAME_PAGE = R"HTML(<!doctype html><html><body><script>
  try { window.webkit.messageHandlers.qiranoIpc.postMessage("forged-frame"); } catch (e) {}
  parent.postMessage(typeof window.ipc + "," + typeof window.TestInit, "*");
</script></body></html>)HTML";

// Runs before the page's own scripts. It stores the type of window.ipc.postMessage and reports
// whether pageRan exists yet, so "init:function,undefined" proves the channel exists first and the
// page has not run.
const char* INIT_SCRIPT = R"JS(
  window.TestInit = typeof window.ipc.postMessage;
  window.ipc.postMessage("init:" + window.TestInit + "," + typeof window.pageRan);
)JS";

class GtkWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    std::string top = TOP_PAGE;
    // 9 is the length of "FRAME_URL". If find returns npos, replace throws std::out_of_range.
    top.replace(top.find("FRAME_URL"), 9, server_.url("frame.html", "localhost"));
    // The script is appended after the closing html tag, so it runs after the head script and
    // after the init script has already seen pageRan as undefined.
    server_.add_file("index.html", top + "<script>window.pageRan = 1;</script>");
    server_.add_file("frame.html", FRAME_PAGE);
    platform_ = make_native_platform();
    loop_ = std::move(platform_->create_event_loop()).value();
    WindowAttributes attributes;
    attributes.title = "view";
    attributes.inner_size = {400, 300};
    window_ = std::move(platform_->create_window(*loop_, attributes)).value();
    WebViewSettings settings;
    settings.url = server_.url("index.html");
    settings.init_script = INIT_SCRIPT;
    settings.on_ipc = [this](std::string text, std::string page_url) { posted_.push_back({text, page_url}); };
    auto view = platform_->create_web_view(*window_, std::move(settings));
    ASSERT_TRUE(view.ok()) << view.error();
    view_ = std::move(view).value();
  }

  // Counts matching texts rather than stopping at the first one, so a test can wait for a second
  // copy after a reload.
  bool received(const std::string& text, std::size_t times = 1) const {
    std::size_t n = 0;
    for (const auto& p : posted_) n += p.text == text;
    return n >= times;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const auto& p : posted_) all.push_back(p.text);
    return all;
  }

  LocalHttpServer server_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<Posted> posted_;
};

TEST_F(GtkWebViewTest, OnlyTheTopDocumentsChannelReachesTheShellWithExactTextAndItsUrl) {
  // The frame's report comes last because the iframe loads after the head script has posted. Once
  // it arrives, every other post is already in.
  ASSERT_TRUE(pump_until([&] { return received("frame:undefined,undefined"); }, 20s)) << ::testing::PrintToString(texts());
  // The s suffix keeps the embedded NUL. Built from a plain const char*, the string would stop at
  // "nul:a".
  const std::vector<std::string> expected{"init:function,undefined", "nul:a\0b"s, "text:جزيرة ✓ \"q\" \\ end",
                                          "frame:undefined,undefined"};
  EXPECT_EQ(texts(), expected) << "forgeries, non-strings and frames must be dropped";
  // The frame's text is forwarded and posted by the top document, so it also carries the top
  // page's address.
  for (const auto& p : posted_) EXPECT_EQ(p.page_url, server_.url("index.html"));
}

TEST_F(GtkWebViewTest, EvaluatedScriptsRunInThePageAndAReloadGetsTheChannelAgain) {
  ASSERT_TRUE(pump_until([&] { return received("frame:undefined,undefined"); }, 20s));
  view_->evaluate_script("window.ipc.postMessage('eval:' + document.title)");
  ASSERT_TRUE(pump_until([&] { return received("eval:top"); }));
  // The syntax error must not stop the next evaluation; the reload below proves that it still
  // runs.
  view_->evaluate_script("this is not javascript");  // an error in the page changes nothing here
  view_->evaluate_script("location.reload()");
  // A second copy of both texts shows that the reloaded document got the channel and the init
  // script again.
  EXPECT_TRUE(pump_until([&] { return received("frame:undefined,undefined", 2); }, 20s));
  EXPECT_TRUE(received("init:function,undefined", 2));
}

TEST_F(GtkWebViewTest, MessagesCarryTheUrlOfTheDocumentThatPostedThemEvenWhileTheViewNavigates) {
  // A page starts a slow navigation to another page and keeps posting until it is replaced: while the next page
  // loads, the view already reports the next address, yet these posts are the old page's.
  const std::string leaving_url = server_.url("leaving.html");
  // Posts every 5 ms until the next page replaces it. The test relies on the navigation to
  // slow/index.html taking long enough for more than ten posts.
  server_.add_file("leaving.html", "<!doctype html><script>location.href = '" + server_.url("slow/index.html") +
                                       "'; setInterval(() => window.ipc.postMessage('leaving'), 5);</script>");
  WindowAttributes attributes;
  attributes.title = "navigating";
  attributes.inner_size = {400, 300};
  auto window = std::move(platform_->create_window(*loop_, attributes)).value();
  // Declared before view, so it is destroyed after the view whose callback writes into it.
  std::vector<Posted> posted;
  WebViewSettings settings;
  settings.url = leaving_url;
  settings.init_script = INIT_SCRIPT;
  settings.on_ipc = [&posted](std::string text, std::string page_url) { posted.push_back({text, page_url}); };
  auto view = std::move(platform_->create_web_view(*window, std::move(settings))).value();
  const auto arrived = [&](const std::string& text) {
    for (const auto& p : posted)
      if (p.text == text) return true;
    return false;
  };
  ASSERT_TRUE(pump_until([&] { return arrived("frame:undefined,undefined"); }, 20s));
  std::size_t leaving = 0;
  for (const auto& p : posted) {
    if (p.text == "leaving") {
      ++leaving;
      EXPECT_EQ(p.page_url, leaving_url);
    } else if (p.text.starts_with("frame:") || p.text.starts_with("text:")) {
      EXPECT_EQ(p.page_url, server_.url("slow/index.html")) << p.text;
    }
  }
  EXPECT_GT(leaving, 10u) << "the old page went on posting during the navigation";
}

TEST_F(GtkWebViewTest, AWindowHostsOneViewOnly) {
  WebViewSettings settings;
  settings.url = server_.url("index.html");
  // window_ already hosts view_ from SetUp, so a second view must be refused.
  EXPECT_FALSE(platform_->create_web_view(*window_, std::move(settings)).ok());
}

}  // namespace
}  // namespace qirano::gtk::testing
