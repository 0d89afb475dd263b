// Two WebKitGTK views in one web process: one process for both, each with its own secret and script, and both
// pages back, script included, in one new process after that process is killed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display_harness.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

// The web processes this process started that are still running (not zombies).
std::vector<pid_t> live_web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    const char state = line[close + 2];
    const pid_t parent = std::stoi(line.substr(close + 4));
    if (parent == getpid() && state != 'Z' && comm.starts_with("WebKitWebProces")) found.push_back(std::stoi(name));
  }
  return found;
}

struct Page {
  std::unique_ptr<Window> window;
  std::unique_ptr<WebView> view;
  std::vector<std::string> posted;
  std::vector<PageProcessEnd> ends;

  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& p : posted) n += p == text;
    return n;
  }
  const std::string& secret() const { return dynamic_cast<GtkShellWebView&>(*view).ipc_secret(); }
};

TEST(GtkSharedWebProcess, TwoViewsShareOneProcessKeepTheirOwnSecretsAndBothComeBackWhenItIsKilled) {
  // Counting processes needs a test process whose earlier views have all gone.
  if (!live_web_processes().empty()) GTEST_SKIP() << "other web processes are still running in this test process";
  LocalHttpServer server;
  ASSERT_TRUE(server.ok());
  server.add_file("index.html", "<!doctype html><script>window.ipc.postMessage('page:' + window.Label)</script>");
  auto platform = make_native_platform();
  auto loop = std::move(platform->create_event_loop()).value();

  Page a;
  Page b;
  // Which views were told of a process end, in the order the shell heard of it.
  std::vector<std::string> told;
  const auto open = [&](Page& page, const std::string& label, WebView* share_with) {
    WindowAttributes attributes;
    attributes.title = "view " + label;
    attributes.inner_size = {300, 200};
    page.window = std::move(platform->create_window(*loop, attributes)).value();
    WebViewSettings settings;
    settings.url = server.url("index.html?" + label);
    settings.init_script = "window.Label = '" + label + "';";
    settings.on_ipc = [&page](std::string text, std::string) { page.posted.push_back(text); };
    settings.on_process_ended = [&page, &told, label](WebView& view, PageProcessEnd end) {
      page.ends.push_back(end);
      told.push_back(label);
      view.load_start_url();
    };
    settings.share_process_with = share_with;
    auto view = platform->create_web_view(*page.window, std::move(settings));
    ASSERT_TRUE(view.ok()) << view.error();
    page.view = std::move(view).value();
  };
  open(a, "a", nullptr);
  open(b, "b", a.view.get());
  ASSERT_TRUE(pump_until([&] { return a.count("page:a") == 1 && b.count("page:b") == 1; }, 30s));
  const auto processes = live_web_processes();
  ASSERT_EQ(processes.size(), 1u) << "both views in one web process";

  // Each page may post only with its own view's secret, although both live in one process.
  for (auto [page, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    const auto post = [&](const std::string& secret, const std::string& text) {
      return "window.webkit.messageHandlers.qiranoIpc.postMessage('" + secret + "' + location.href + '\\n" + text +
             "');";
    };
    page->view->evaluate_script(post(other->secret(), "forged") + post(page->secret(), "own"));
    // Both went down one channel in order: once "own" is here, "forged" was already taken and dropped.
    ASSERT_TRUE(pump_until([&] { return page->count("own") == 1; }));
  }
  EXPECT_EQ(a.count("forged") + b.count("forged"), 0u);

  ASSERT_EQ(kill(processes.front(), SIGKILL), 0);
  ASSERT_TRUE(pump_until([&] { return a.count("page:a") == 2 && b.count("page:b") == 2; }, 30s))
      << "each page loads again, its document-start script first";
  EXPECT_EQ(a.ends, std::vector<PageProcessEnd>{PageProcessEnd::Crashed});
  EXPECT_EQ(b.ends, std::vector<PageProcessEnd>{PageProcessEnd::Crashed});
  // The view shared with loads first (the engine tells b first): b joins a's new process only once a has one;
  // were b to load first, the engine would start a process for a on b's behalf, which a's own load need not stay
  // in, and a's load could hang.
  EXPECT_EQ(told, (std::vector<std::string>{"a", "b"}));
  const auto after = live_web_processes();
  ASSERT_EQ(after.size(), 1u) << "the reloaded pages share one process again";
  EXPECT_NE(after.front(), processes.front());
}

}  // namespace
}  // namespace qirano::gtk::testing
