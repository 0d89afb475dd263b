// WebKitGTK views and requests for new windows: each request reaches the callback once, with the document that
// made it, and no view or window is ever created; navigation inside the view goes on as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display_harness.h"
#include "platform/gtk/gtk_window.h"
#include "platform/native.h"
#include "scripted_server.h"

namespace qirano::gtk::testing {
namespace {

struct Request {
  std::string url;
  std::string document_url;
  bool operator==(const Request&) const = default;
  bool operator<(const Request& other) const { return url < other.url; }
};

struct Posted {
  std::string text;
  std::string page_url;
};

// The whole page is one link to next.html (same origin); a blank link and window.open are there for scripts.
const char* PAGE = R"HTML(<!doctype html><html><head><style>
  html, body { margin: 0; height: 100%; }
  #next { display: block; position: fixed; inset: 0; }
</style></head><body>
<a id="next" href="next.html">next</a>
<a id="blank" href="https://example.test/docs?a=1&amp;b=2" target="_blank"></a>
<script>
  document.getElementById("next").addEventListener("mouseover", () => window.ipc.postMessage("over"));
  window.addEventListener("load", () => window.ipc.postMessage("ready"));
</script></body></html>)HTML";

class GtkNewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    server_.add_file("index.html", PAGE);
    server_.add_file("next.html", "<!doctype html><script>window.ipc.postMessage('ready')</script>");
    platform_ = make_native_platform();
    loop_ = std::move(platform_->create_event_loop()).value();
  }

  void open_view(const std::string& url) {
    WindowAttributes attributes;
    attributes.title = "new windows";
    attributes.inner_size = {300, 200};
    attributes.decorations = false;  // the client area is where the window is placed
    window_ = std::move(platform_->create_window(*loop_, attributes)).value();
    WebViewSettings settings;
    settings.url = url;
    settings.on_ipc = [this](std::string text, std::string page_url) { posted_.push_back({text, page_url}); };
    settings.on_new_window = [this](NewWindowRequest request) {
      requests_.push_back({request.url, request.document_url});
    };
    auto view = platform_->create_web_view(*window_, std::move(settings));
    ASSERT_TRUE(view.ok()) << view.error();
    view_ = std::move(view).value();
  }

  std::size_t count(const std::string& text) const {
    return static_cast<std::size_t>(
        std::count_if(posted_.begin(), posted_.end(), [&](const Posted& p) { return p.text == text; }));
  }
  // A script round trip: what the page did before it has reached the shell by the time it returns.
  bool round_trip(const std::string& mark) {
    view_->evaluate_script("window.ipc.postMessage('" + mark + "')");
    return pump_until([&] { return count(mark) == 1; });
  }
  static guint toplevel_count() {
    GList* toplevels = gtk_window_list_toplevels();
    const guint n = g_list_length(toplevels);
    g_list_free(toplevels);
    return n;
  }

  LocalHttpServer server_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<Posted> posted_;
  std::vector<Request> requests_;
};

TEST_F(GtkNewWindowTest, ScriptRequestsWithoutAGestureReachTheCallbackOnceAndCreateNothing) {
  const std::string page = server_.url("index.html");
  open_view(page);
  ASSERT_TRUE(pump_until([&] { return count("ready") == 1; }, 20s));
  const guint toplevels = toplevel_count();
  view_->evaluate_script(
      "document.getElementById('blank').click();"
      "window.ipc.postMessage('open:' + window.open('https://example.test/open?x=1&y=%41'));");
  ASSERT_TRUE(pump_until([&] { return count("open:null") == 1 && requests_.size() >= 2; }, 20s));
  ASSERT_TRUE(round_trip("after"));
  std::sort(requests_.begin(), requests_.end());
  EXPECT_EQ(requests_, (std::vector<Request>{{"https://example.test/docs?a=1&b=2", page},
                                             {"https://example.test/open?x=1&y=%41", page}}));
  EXPECT_EQ(posted_.back().page_url, page) << "the view stayed on its page";
  EXPECT_EQ(toplevel_count(), toplevels);
}

TEST_F(GtkNewWindowTest, TheMiddleButtonOrCtrlOrShiftAskForANewWindowAndAPlainClickNavigates) {
  const std::string page = server_.url("index.html");
  open_view(page);
  window_->set_outer_position({100, 100});
  ASSERT_TRUE(pump_until([&] { return count("ready") == 1; }, 20s));
  GtkWindow* gtk_window = dynamic_cast<GtkShellWindow&>(*window_).gtk_window();
  ASSERT_TRUE(pump_until([&] { return root_origin(gtk_window).x == 100 && root_origin(gtk_window).y == 100; }));
  ASSERT_EQ(run_program({"xdotool", "mousemove", "250", "200"}), 0);
  ASSERT_TRUE(pump_until([&] { return count("over") >= 1; })) << "the pointer is over the link";

  const std::vector<std::vector<std::string>> gestures = {
      {"xdotool", "click", "2"},
      {"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"},
      {"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"},
  };
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    ASSERT_EQ(run_program(gestures[i]), 0);
    ASSERT_TRUE(pump_until([&] { return requests_.size() == i + 1; }, 20s)) << gestures[i][2];
    EXPECT_EQ(requests_.back(), (Request{server_.url("next.html"), page}));
  }
  ASSERT_TRUE(round_trip("still here"));
  EXPECT_EQ(posted_.back().page_url, page);

  ASSERT_EQ(run_program({"xdotool", "click", "1"}), 0);
  ASSERT_TRUE(pump_until([&] { return count("ready") == 2; }, 20s));
  EXPECT_EQ(posted_.back().page_url, server_.url("next.html"));
  EXPECT_EQ(requests_.size(), gestures.size());
}

TEST_F(GtkNewWindowTest, RequestsNameTheCommittedDocumentEvenWhileTheViewNavigates) {
  // A page starts a slow navigation to another page and asks for windows until it is replaced: the view already
  // reports the next address, yet these requests are the old document's.
  const std::string leaving = server_.url("leaving.html");
  server_.add_file("leaving.html", "<!doctype html><script>location.href = '" + server_.url("slow/next.html") +
                                       "'; setInterval(() => window.open('https://example.test/during'), 5);</script>");
  open_view(leaving);
  ASSERT_TRUE(pump_until([&] { return count("ready") == 1; }, 20s));
  ASSERT_GT(requests_.size(), 10u) << "the old page went on asking during the navigation";
  for (const auto& request : requests_) EXPECT_EQ(request, (Request{"https://example.test/during", leaving}));
  view_->evaluate_script("window.open('https://example.test/after')");
  ASSERT_TRUE(pump_until([&] { return requests_.back().url == "https://example.test/after"; }));
  EXPECT_EQ(requests_.back().document_url, server_.url("slow/next.html"));
}

TEST_F(GtkNewWindowTest, TopLevelNavigationsToAnotherOriginAreRefusedAndTheDocumentStays) {
  const std::string page = server_.url("index.html");
  server_.add_file("elsewhere.html", "<!doctype html><script>window.ipc.postMessage('elsewhere')</script>");
  open_view(page);
  ASSERT_TRUE(pump_until([&] { return count("ready") == 1; }, 20s));
  // A frame of another origin loads; the view's own document is what the rules are about.
  view_->evaluate_script("window.mark = 'kept'; const f = document.createElement('iframe'); f.src = '" +
                         server_.url("elsewhere.html", "localhost") + "?frame'; document.body.append(f);");
  ASSERT_TRUE(round_trip("framed"));
  // A script sends the page to another origin (the same server under another name): refused, handed on.
  const std::string elsewhere = server_.url("elsewhere.html", "localhost");
  view_->evaluate_script("location.href = '" + elsewhere + "'");
  ASSERT_TRUE(pump_until([&] { return requests_.size() == 1; }, 20s));
  EXPECT_EQ(requests_.back(), (Request{elsewhere, page}));
  ASSERT_TRUE(round_trip("after"));
  view_->evaluate_script("window.ipc.postMessage('mark:' + window.mark)");
  ASSERT_TRUE(pump_until([&] { return count("mark:kept") == 1; }));
  EXPECT_EQ(posted_.back().page_url, page) << "the document stayed, not reloaded";
  EXPECT_EQ(count("elsewhere"), 0u) << "neither the page nor the frame of the other origin has the channel";

  // An address whose server does not answer: no error page takes the document's place, and it is handed on too.
  const std::string nowhere = "http://localhost:" + std::to_string(unused_port()) + "/";
  view_->evaluate_script("location.href = '" + nowhere + "'");
  ASSERT_TRUE(pump_until([&] { return requests_.size() == 2; }, 20s));
  EXPECT_EQ(requests_.back(), (Request{nowhere, page}));
  view_->evaluate_script("window.ipc.postMessage('mark again:' + window.mark)");
  ASSERT_TRUE(pump_until([&] { return count("mark again:kept") == 1; }));
}

}  // namespace
}  // namespace qirano::gtk::testing
