// WebKitGTK views and a backend that is not there yet: the start page is tried again while nothing answers,
// with no engine error page meanwhile, and left alone once it has loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display_harness.h"
#include "platform/native.h"
#include "scripted_server.h"

namespace qirano::gtk::testing {
namespace {

using std::chrono::milliseconds;

// Every document of the view says so at its start, an engine error page included.
const char* INIT_SCRIPT = "window.ipc.postMessage('document:' + location.href);";
const char* PAGE = "<!doctype html><title>start</title><script>window.ipc.postMessage('loaded')</script>";

struct Posted {
  std::string text;
  std::string page_url;
};

// One view in a window of its own; it records what it posts and each failure it is asked about.
struct Probe {
  Probe(Platform& platform, EventLoop& loop, const std::string& url) {
    WindowAttributes attributes;
    attributes.title = "start page";
    attributes.inner_size = {300, 200};
    window = std::move(platform.create_window(loop, attributes)).value();
    WebViewSettings settings;
    settings.url = url;
    settings.init_script = INIT_SCRIPT;
    settings.on_ipc = [this](std::string text, std::string page_url) { posted.push_back({text, page_url}); };
    // Short waits: the schedule itself is the core's; here only the tries matter.
    settings.retry_start_page = [this](PageLoadFailure failure) -> std::optional<milliseconds> {
      failures.push_back(failure);
      return milliseconds(20);
    };
    auto created = platform.create_web_view(*window, std::move(settings));
    EXPECT_TRUE(created.ok()) << created.error();
    if (created) view = std::move(created).value();
  }
  bool posted_text(const std::string& text) const {
    for (const auto& p : posted)
      if (p.text == text) return true;
    return false;
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<WebView> view;
  std::vector<Posted> posted;
  std::vector<PageLoadFailure> failures;
};

class GtkStartPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = make_native_platform();
    loop_ = std::move(platform_->create_event_loop()).value();
  }
  std::unique_ptr<Probe> probe(const std::string& url) { return std::make_unique<Probe>(*platform_, *loop_, url); }

  std::unique_ptr<Platform> platform_;
  std::unique_ptr<EventLoop> loop_;
};

TEST_F(GtkStartPageTest, AServerThatDoesNotAnswerYetIsTriedAgainUntilItServesThePage) {
  const struct {
    const char* name;
    bool listening;
    ServerMode mode;
  } rows[] = {
      {"nothing listens", false, ServerMode::Page},
      {"connections are reset", true, ServerMode::Reset},
      {"connections are closed unanswered", true, ServerMode::Close},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<ScriptedServer> silent;
    int port = 0;
    if (row.listening) {
      silent = std::make_unique<ScriptedServer>(row.mode);
      ASSERT_TRUE(silent->ok());
      port = silent->port();
    } else {
      port = unused_port();
      ASSERT_GT(port, 0);
    }
    const std::string url = local_url(port, "app");
    auto view = probe(url);
    // A second failure means the first was taken up and tried again.
    ASSERT_TRUE(pump_until([&] { return view->failures.size() >= 2; }, 20s));
    EXPECT_TRUE(view->posted.empty()) << "no document, so no engine error page: " << view->posted.front().page_url;
    if (silent) silent->stop();
    ScriptedServer server(ServerMode::Page, port, PAGE);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(pump_until([&] { return view->posted_text("loaded"); }, 20s));
    EXPECT_EQ(view->posted.front().text, "document:" + url);
    for (auto failure : view->failures) EXPECT_EQ(failure, PageLoadFailure::NotAnswering);
  }
}

TEST_F(GtkStartPageTest, AnHttpErrorStatusIsTheServersAnswerAndNotTriedAgain) {
  ScriptedServer server(ServerMode::Page, 0, PAGE, 500);
  ASSERT_TRUE(server.ok());
  auto view = probe(local_url(server.port(), "app"));
  ASSERT_TRUE(pump_until([&] { return view->posted_text("loaded"); }, 20s));
  EXPECT_TRUE(view->failures.empty());
}

TEST_F(GtkStartPageTest, ALoadedPageIsLeftAloneWhenTheServerGoesAway) {
  const std::string page = std::string(PAGE) + "<script>addEventListener('pagehide', () => window.ipc.postMessage('replaced'))</script>";
  auto server = std::make_unique<ScriptedServer>(ServerMode::Page, 0, page);
  ASSERT_TRUE(server->ok());
  const int port = server->port();
  auto view = probe(local_url(port, "app"));
  ASSERT_TRUE(pump_until([&] { return view->posted_text("loaded"); }, 20s));
  server->stop();
  // The page reloads itself while nothing answers: the engine replaces it with its error page, a document of its
  // own (which gets neither the channel nor the shell's scripts, not being of the start URL's origin).
  view->view->evaluate_script("location.reload()");
  ASSERT_TRUE(pump_until([&] { return view->posted_text("replaced"); }, 20s));
  EXPECT_TRUE(view->failures.empty()) << "a page that has loaded once is never tried again";
}

TEST_F(GtkStartPageTest, AViewGoneWhileATryIsPendingIsNotTouchedAgain) {
  const std::string url = local_url(unused_port(), "app");
  auto gone = probe(url);
  auto staying = probe(url);
  ASSERT_TRUE(pump_until([&] { return !gone->failures.empty() && !staying->failures.empty(); }, 20s));
  gone.reset();
  // Each of these tries waited as long as the pending one of the view that went: its time has passed too.
  const std::size_t seen = staying->failures.size();
  EXPECT_TRUE(pump_until([&] { return staying->failures.size() >= seen + 2; }, 20s));
}

}  // namespace
}  // namespace qirano::gtk::testing
