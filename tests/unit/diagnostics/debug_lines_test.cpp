// With the log switched on, captured at its sink: the lines page messages and the backend start-up write.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "backend/backend_pid.h"
#include "backend/launcher.h"
#include "bridge/ipc_dispatcher.h"
#include "diagnostics/debug_log.h"
#include "support/recording_ports.h"
#include "unit/backend/fake_ports.h"

namespace qirano {
namespace {

// A backend page address whose origin the dispatcher accepts; the cases below vary it to show what
// the log keeps.
constexpr const char* APP_URL = "http://127.0.0.1:5115/app";

// captured is filled by the sink and emptied by messages(); the mutex guards both.
std::mutex captured_mutex;
std::vector<std::string> captured;

void capture(std::string_view line) {
  std::lock_guard lock(captured_mutex);
  captured.emplace_back(line);
}

class DebugLines : public ::testing::Test {
 protected:
  // The switch is set once per process; every test of this binary wants it on.
  void SetUp() override {
    // The value "1" turns the log on and makes capture its sink. The messages() call after this
    // drops any lines written before the test body runs.
    start_debug_log("1", &capture, false);
    ASSERT_TRUE(debug_log_on());
    (void)messages();
  }

  // The messages written since the last call, after checking that each is one whole line with its stamp.
  static std::vector<std::string> messages() {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(captured_mutex);
      // The exchange takes the lines and empties the shared vector under the lock, so each call
      // returns only lines written since the call before it.
      lines = std::exchange(captured, {});
    }
    // A whole line is "qirano: ", then a decimal count of milliseconds, then a message with no
    // line feed, then exactly one line feed. Group 1 is the message.
    static const std::regex LINE("qirano: [0-9]+ ms ([^\n]*)\n");
    std::vector<std::string> out;
    for (const auto& line : lines) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, LINE)) << line;
      // If a line does not match, it is kept raw, so the comparisons below still show it.
      out.push_back(match.size() > 1 ? match[1].str() : line);
    }
    return out;
  }
};

TEST_F(DebugLines, EachPageMessageWritesOneLineAndOnlyDroppedOnesShowTheirText) {
  auto events = std::make_shared<testing::RecordingEventSink>();
  testing::RecordingUrlOpener opener;
  IpcDispatcher dispatcher(LoopProxy(events), opener);
  // The fixed prefix is 31 bytes, so the text is 31 + 200 + 2 = 233 bytes. Its excerpt keeps the
  // first 120 characters: the prefix plus 89 'x'.
  const std::string long_text = R"({"type":"set_app_icon","name":")" + std::string(200, 'x') + "\"}";
  struct Case {
    std::string page_url;
    std::string text;
    std::string message;
  };
  // Accepted messages log only their type. Dropped ones log the reason, the page address without
  // query or fragment, and a quoted excerpt of the text. A file: address passes the parser and is
  // dropped later by open_external, and an address with credentials has a foreign origin, which
  // the log shows without them.
  const std::vector<Case> cases = {
      {APP_URL, R"({"type":"toggle_island"})", "page message: toggle_island"},
      {APP_URL, R"({"type":"open_external","url":"https://example.test/?token=t"})",
       "page message: open_external"},
      {APP_URL, R"({"type":"set_island_expanded","expanded":1})",
       R"(page message dropped: value of the wrong type ("field \"expanded\" has the wrong type"); )"
       R"(page "http://127.0.0.1:5115/app"; text "{\"type\":\"set_island_expanded\",\"expanded\":1}")"},
      {APP_URL, "{\"type\":\"toggle_island\"}\n{}",
       R"(page message dropped: characters after the value; page "http://127.0.0.1:5115/app"; )"
       R"(text "{\"type\":\"toggle_island\"}\n{}")"},
      // The page's address without its query or fragment.
      {APP_URL + std::string("?island=1#token=x"), R"({"type":"Toggle_Island"})",
       R"(page message dropped: tag not in the table ("unknown \"type\""); )"
       R"(page "http://127.0.0.1:5115/app"; text "{\"type\":\"Toggle_Island\"}")"},
      {APP_URL, R"({"type":"open_external","url":"file:///etc/passwd"})",
       "page message: open_external"},
      {APP_URL, long_text,
       R"(page message dropped: missing required field ("field \"preset\" missing"); page )"
       R"("http://127.0.0.1:5115/app"; text "{\"type\":\"set_app_icon\",\"name\":\")" +
           std::string(120 - 31, 'x') + "\" (first 120 characters of 233 bytes)"},
      // The origin only: no credentials, path, query or fragment.
      {"http://user:pw@localhost:5115/app?island=1#top", R"({"type":"toggle_island"})",
       R"(page message dropped: foreign origin "http://localhost:5115"; text "{\"type\":\"toggle_island\"}")"},
      {"about:blank", "hi", R"(page message dropped: foreign origin "about:"; text "hi")"},
  };
  for (const auto& c : cases) {
    dispatcher.handle_ipc_message(c.text, c.page_url);
    const auto written = messages();
    // Both open_external cases write a second line after the page message. It is checked only for
    // the file: address.
    ASSERT_EQ(written.size(), c.message.starts_with("page message: open") ? 2u : 1u) << c.text;
    if (c.text.find("file:") != std::string::npos) {
      EXPECT_EQ(written[1], R"(open_external dropped: not an http, https or mailto address: "file:///etc/passwd")");
    }
    EXPECT_EQ(written[0], c.message) << c.text;
  }
  // After the sink is closed, a message is still logged as received and then logged as dropped.
  events->close();
  dispatcher.handle_ipc_message(R"({"type":"show_desktop"})", APP_URL);
  const std::vector<std::string> after_the_loop{"page message: show_desktop",
                                                "page message dropped: show_desktop came after the event loop ended"};
  EXPECT_EQ(messages(), after_the_loop);
}

TEST_F(DebugLines, MalformedTextsNameTheParsersReason) {
  auto events = std::make_shared<testing::RecordingEventSink>();
  testing::RecordingUrlOpener opener;
  IpcDispatcher dispatcher(LoopProxy(events), opener);
  // The trailing comma makes the object malformed; only the start of the line is fixed, because
  // the reason that follows is the parser's own wording.
  dispatcher.handle_ipc_message("{\"type\":\"toggle_island\",}", APP_URL);
  const auto written = messages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("page message dropped: malformed JSON (\"")) << written[0];
}

TEST_F(DebugLines, BackendStartUpShowsItsChoicesAndEveryReadinessPoll) {
  // backend_pid is shared across tests; it is cleared before and after so that this test neither
  // sees nor leaves a pid.
  backend_pid.store(0);
  testing::FakeHostPaths host;
  host.exe = "/app/bin/qirano-ai-os";
  host.files["/app/bin/backend/dashboard_server.py"] = 0644;
  testing::FakeProcessPort processes;
  int calls = 0;
  // The status callback fails on its first two calls and succeeds on the third. The first call is
  // the check before start-up, which finds no backend. Readiness poll 1 then fails, and poll 2
  // gets status 200. Pid 4242 comes from FakeProcessPort.
  ensure_backend(BackendStartup{
      host, processes, [] { return ListenerOwner::ThisUser; },
      [&]() -> BackendStatus {
        if (++calls < 3) return {false, "no answer: Couldn't connect to server"};
        return {true, "status 200"};
      },
      [](std::chrono::milliseconds) {},
  });
  backend_pid.store(0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "backend check: no answer: Couldn't connect to server",
                            R"(backend found in "/app/bin/backend"; interpreter "python3")",
                            R"(backend started: pid 4242, "python3" "/app/bin/backend/dashboard_server.py")",
                            "backend readiness poll 1 of 24: no answer: Couldn't connect to server",
                            "backend readiness poll 2 of 24: status 200",
                        }));
}

}  // namespace
}  // namespace qirano
