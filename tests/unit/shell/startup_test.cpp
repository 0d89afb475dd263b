// Start-up: the order of its steps, the fatal failures and where each stops, and the forwarding threads.
#include "shell/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "bridge/bridge_script.h"
#include "shell/forwarding_threads.h"
#include "support/fakes/fake_backend_services.h"
#include "support/fakes/fake_platform.h"
#include "support/recording_ports.h"

namespace qirano {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeBackendServices;
using testing::FakePlatform;
using testing::FakePlatformFailures;

// Runs the whole start-up against the fake platform and backend. The opener records the URLs it is
// given, and errors collects the text written for fatal failures.
struct Rig {
  // The fake loop ends by itself after 5000 ms idle, which bounds tests that never post Quit.
  Rig() { platform.idle_limit = std::chrono::milliseconds(5000); }

  // Real detached threads, each start recorded in the call log.
  ThreadStarter logging_starter() {
    // Logs each thread start in its place among the other steps, while the body still runs on a
    // real detached thread.
    return [log = platform.log](ThreadBody body) {
      log->add("thread.start");
      return start_detached_thread(std::move(body));
    };
  }
  // Takes the starter as a parameter so FatalFailures can make a chosen start fail.
  int run(const ThreadStarter& starter) { return run_shell(platform, backend, opener, errors, starter); }
  int run() { return run(logging_starter()); }

  FakePlatform platform;
  FakeBackendServices backend{platform.log};
  testing::RecordingUrlOpener opener;
  std::ostringstream errors;
};

// Quit is posted before run, so the loop exits as soon as it starts, and clearing the log drops
// that post from the expected list. The backend is ensured before the loop exists, the hot-key
// thread starts before the desktop is built, and the menu thread starts after the tray icon. The
// bar is laid out but not shown, and stop_backend runs on Quit and again as the loop ends.
TEST(Startup, StepsRunInOrderAndTheLoopRunsLast) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.platform.log->clear();
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.errors.str(), "");
  EXPECT_FALSE(rig.platform.loop_stalled);

  std::vector<std::string> calls = rig.platform.log->entries();
  // Item creation carries the labels, which the tray tests check; here only their place matters.
  for (auto& c : calls)
    if (c.starts_with("tray.create_menu_item(")) c = "tray.create_menu_item";
  // The desktop is centred from its monitor metrics; the figures fit a 1920×1080 monitor: (1920 −
  // 1360) / 2 = 280 and (1080 − 860) / 2 = 110.
  EXPECT_THAT(calls, ElementsAreArray(std::vector<std::string>{"backend.remove_stale_binaries()",
                                                               "backend.ensure_backend()",
                                                               "platform.create_event_loop()",
                                                               "hot_key.register_alt_shift_m()",
                                                               "thread.start",
                                                               "platform.create_window(desktop)",
                                                               "desktop.set_decorations(false)",
                                                               "desktop.set_resizable(true)",
                                                               "desktop.monitor_metrics()",
                                                               "desktop.set_inner_size(1360,860)",
                                                               "desktop.set_outer_position(280,110)",
                                                               "desktop.show()",
                                                               "desktop.focus()",
                                                               "platform.create_window(island)",
                                                               "tray.create_menu_item",
                                                               "tray.create_menu_item",
                                                               "tray.create_menu_item",
                                                               "tray.create_menu_item",
                                                               "tray.append_menu_item(item-1)",
                                                               "tray.append_menu_item(item-2)",
                                                               "tray.append_menu_item(item-3)",
                                                               "tray.append_menu_item(item-4)",
                                                               "tray.create_tray_icon(QIRANO AI OS,32)",
                                                               "thread.start",
                                                               "platform.create_web_view(desktop_view)",
                                                               "platform.create_web_view(island_view)",
                                                               "island.set_decorations(false)",
                                                               "island.set_resizable(false)",
                                                               "island.set_always_on_top(true)",
                                                               "island.set_inner_size(500,76)",
                                                               "desktop.monitor_metrics()",
                                                               "island.set_outer_position(710,0)",
                                                               "loop.run()",
                                                               "backend.stop_backend()",
                                                               "loop.ending",
                                                               "backend.stop_backend()"}));
}

// The bar is positioned exactly once during start-up and stays hidden, while the desktop is shown.
TEST(Startup, TheIslandIsPlacedOnceAndStaysHidden) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.run();
  const auto* island = rig.platform.window("island");
  ASSERT_TRUE(island);
  EXPECT_FALSE(island->visible);
  EXPECT_FALSE(island->decorations);
  EXPECT_THAT(rig.platform.log->starting_with("island.set_outer_position"),
              ElementsAre("island.set_outer_position(710,0)"));
  EXPECT_FALSE(rig.platform.log->contains("island.show()"));
  const auto* desktop = rig.platform.window("desktop");
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(desktop->visible);
}

// The desktop page is opaque black and the island page, opened with island=1, is transparent. Each
// view gets the bridge script for its own name and an IPC callback, and the desktop window has an
// icon.
TEST(Startup, WebViewsGetTheirPagesBridgesAndCallbacks) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.run();
  const auto* desktop = rig.platform.web_view("desktop_view");
  const auto* island = rig.platform.web_view("island_view");
  ASSERT_TRUE(desktop && island);
  EXPECT_EQ(desktop->settings.url, "http://127.0.0.1:5115/app");
  EXPECT_FALSE(desktop->settings.transparent);
  EXPECT_EQ(desktop->settings.background, (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(desktop->settings.init_script, bridge_script("desktop"));
  EXPECT_TRUE(desktop->settings.on_ipc);
  EXPECT_EQ(island->settings.url, "http://127.0.0.1:5115/app?island=1");
  EXPECT_TRUE(island->settings.transparent);
  EXPECT_EQ(island->settings.background, (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(island->settings.init_script, bridge_script("island"));
  EXPECT_TRUE(island->settings.on_ipc);
  EXPECT_TRUE(rig.platform.window("desktop")->icon);
}

// The desktop's toggle_island is accepted, but its post fails because the loop has ended. The
// island's open_external reaches the opener without going through the loop. show_desktop from
// another origin is dropped and leaves no log entry.
TEST(Startup, EachPageMessageReachesTheLoopThroughTheDispatcher) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.run();
  auto& log = *rig.platform.log;
  log.clear();
  // The loop has ended, so a valid message is taken by the dispatcher but its post fails.
  rig.platform.web_view("desktop_view")->settings.on_ipc(R"({"type":"toggle_island"})", "http://127.0.0.1:5115/app");
  rig.platform.web_view("island_view")
      ->settings.on_ipc(R"({"type":"open_external","url":"https://example.org/"})",
                        "http://127.0.0.1:5115/app?island=1");
  rig.platform.web_view("island_view")->settings.on_ipc(R"({"type":"show_desktop"})", "http://elsewhere.test/");
  EXPECT_THAT(log.entries(), ElementsAre("post-failed ToggleIsland"));
  EXPECT_THAT(rig.opener.urls, ElementsAre("https://example.org/"));
}

// The retry hook waits 500 ms only when the page is not answering and gives up on other failures.
// Whether a retry may happen is read again on each call from the backend's port check. New windows
// from either app page go to the opener, and one from another origin is dropped.
TEST(Startup, BothViewsRetryTheirStartPageAndSendNewWindowsToThePageMessagesOpener) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.run();
  for (const char* name : {"desktop_view", "island_view"}) {
    const auto& settings = rig.platform.web_view(name)->settings;
    // All three hooks must be set on both views before their results are checked.
    ASSERT_TRUE(settings.retry_start_page && settings.on_new_window) << name;
    EXPECT_EQ(settings.retry_start_page(PageLoadFailure::NotAnswering), std::chrono::milliseconds(500)) << name;
    EXPECT_EQ(settings.retry_start_page(PageLoadFailure::Other), std::nullopt) << name;
    // Each try again asks whose program holds the port first.
    ASSERT_TRUE(settings.may_retry_start_page) << name;
    rig.backend.port_held_by_another_user = false;
    EXPECT_TRUE(settings.may_retry_start_page()) << name;
    rig.backend.port_held_by_another_user = true;
    EXPECT_FALSE(settings.may_retry_start_page()) << name;
  }
  rig.platform.web_view("desktop_view")
      ->settings.on_new_window({"https://example.org/help", "http://127.0.0.1:5115/app", true, std::nullopt});
  rig.platform.web_view("island_view")
      ->settings.on_new_window({"https://example.org/sign-in", "http://127.0.0.1:5115/app?island=1", true, std::nullopt});
  rig.platform.web_view("island_view")
      ->settings.on_new_window({"https://example.org/x", "http://elsewhere.test/", true, std::nullopt});
  EXPECT_THAT(rig.opener.urls, ElementsAre("https://example.org/help", "https://example.org/sign-in"));
}

// Each row makes one step fail. Start-up writes that step's message to errors, shows it once in
// the error box as its final call, never runs the loop and returns non-zero.
TEST(Startup, FatalFailuresStopAtTheirStepWithTheirMessage) {
  const struct {
    const char* name;
    void (*arrange)(FakePlatformFailures&);
    // Counts thread starts in order: 1 fails the hot-key thread and 2 the menu thread, matching
    // the order in StepsRunInOrder.
    int failing_thread;  // 1: the hot-key thread, 2: the menu thread, 0: none
    const char* message;
    const char* last_call;
  } rows[] = {
      {"event loop", [](FakePlatformFailures& f) { f.event_loop = true; }, 0,
       "failed to build event loop: no display\n", "platform.create_event_loop()"},
      {"hot-key thread", nullptr, 1, "failed to spawn thread: errno 11 (no threads left)\n", "thread.start"},
      {"desktop window", [](FakePlatformFailures& f) { f.desktop_window = true; }, 0,
       "failed to build QIRANO AI OS desktop window: window refused\n", "platform.create_window(desktop)"},
      {"island window", [](FakePlatformFailures& f) { f.island_window = true; }, 0,
       "failed to build floating bar window: window refused\n", "platform.create_window(island)"},
      {"menu thread", nullptr, 2, "failed to spawn thread: errno 11 (no threads left)\n", "thread.start"},
      {"desktop web view", [](FakePlatformFailures& f) { f.desktop_view = true; }, 0,
       "failed to build Desktop WebView2: engine missing\n", "platform.create_web_view(desktop_view)"},
      {"island web view", [](FakePlatformFailures& f) { f.island_view = true; }, 0,
       "failed to build Island WebView2: engine missing\n", "platform.create_web_view(island_view)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    if (row.arrange) row.arrange(rig.platform.fail);
    int starts = 0;
    // Every start is logged, so a thread failure's last call is "thread.start". Only the chosen
    // start returns errno 11; the others start real threads.
    const ThreadStarter starter = [&, log = rig.platform.log](ThreadBody body) -> std::optional<Error> {
      log->add("thread.start");
      if (++starts == row.failing_thread) return Error::native(ErrorCategory::Errno, 11, "no threads left");
      return start_detached_thread(std::move(body));
    };
    const int code = rig.run(starter);
    EXPECT_NE(code, 0);
    EXPECT_EQ(rig.errors.str(), row.message);
    // The same text, once, in the user's error box, as the very last thing start-up does.
    std::string shown(row.message);
    // Drops the trailing newline, which the errors stream has and the error box does not.
    shown.pop_back();
    EXPECT_THAT(rig.platform.fatal_messages, ElementsAre(shown));
    const auto& entries = rig.platform.log->entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back(), "platform.show_fatal_message(" + shown + ")");
    // The entry just before the error box is the failing step, so no later step ran.
    EXPECT_EQ(entries[entries.size() - 2], row.last_call);
    EXPECT_EQ(rig.platform.loop_runs, 0);
  }
}

// A port held by another user's program ends start-up with 1 right after ensure_backend, before
// the event loop or any window is created.
TEST(Startup, APortHeldByAnotherUserEndsStartUpBeforeAnythingIsBuilt) {
  Rig rig;
  rig.backend.port_held_by_another_user = true;
  EXPECT_EQ(rig.run(), 1);
  EXPECT_EQ(rig.errors.str(), "port 5115 is held by another user's program: nothing is sent to it\n");
  EXPECT_THAT(rig.platform.log->entries(),
              ElementsAre("backend.remove_stale_binaries()", "backend.ensure_backend()",
                          "platform.show_fatal_message(port 5115 is held by another user's program: nothing is sent "
                          "to it)"));
}

// A tray icon that fails to build is not fatal. Both threads still start, and SetAppIcon fetches
// only the 64 window image because the shell holds no tray.
TEST(Startup, WithoutATrayIconTheMenuThreadStillStartsAndTheShellHoldsNone) {
  Rig rig;
  rig.platform.tray_kit.fail_icon = true;
  LoopProxy proxy(rig.platform.sink);
  ASSERT_TRUE(proxy.post(SetAppIcon{"any"}));
  ASSERT_TRUE(proxy.post(Quit{}));
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.errors.str(), "");
  // The two starts are the hot-key thread and the menu thread.
  EXPECT_THAT(rig.platform.log->starting_with("thread.start"), ElementsAre("thread.start", "thread.start"));
  // Only the window image is fetched when there is no tray icon to change.
  EXPECT_THAT(rig.platform.log->starting_with("backend.fetch"), ElementsAre("backend.fetch_app_icon_rgba(64)"));
}

// A hot key that cannot be registered is not fatal, and both forwarding threads still start.
TEST(Startup, NoHotKeyIsNotFatal) {
  Rig rig;
  rig.platform.hot_key_kit.registers = false;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.errors.str(), "");
  EXPECT_THAT(rig.platform.log->starting_with("thread.start"), ElementsAre("thread.start", "thread.start"));
}

// Polls every 2 ms for up to five seconds and returns false on timeout, so a missing effect fails
// the test instead of hanging it.
bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The shell runs on its own thread while the test feeds the hot-key and menu queues. Each push
// waits for the previous effect to appear in the log, which keeps the posts in order. A press
// hides the shown desktop, a release posts nothing, item-1 shows the desktop and item-4 quits.
TEST(Startup, HotKeyPressesAndMenuItemsReachTheLoop) {
  Rig rig;
  auto log = rig.platform.log;
  auto hot_keys = rig.platform.hot_key_kit.queue;
  auto menu = rig.platform.tray_kit.queue;
  int code = -2;
  std::thread shell([&] { code = rig.run(); });
  const bool running = wait_for([&] { return log->contains("loop.run()"); });
  hot_keys->push({1, true});
  hot_keys->push({1, false});
  const bool toggled = wait_for([&] { return log->contains("desktop.hide()"); });
  menu->push("item-1");
  const bool shown = wait_for([&] { return log->contains("desktop.set_minimized(false)"); });
  menu->push("item-4");
  // item-4 has posted Quit, and the idle limit would end the loop anyway.
  shell.join();  // bounded: an idle fake loop ends by itself
  EXPECT_TRUE(running && toggled && shown);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(rig.platform.loop_stalled);
  EXPECT_THAT(log->starting_with("post "), ElementsAre("post ToggleDesktop", "post ShowDesktop", "post Quit"));
}

// The island view joins the desktop's engine process. When a page process crashes, each view's
// handler reloads its own start URL.
TEST(Startup, TheIslandSharesTheDesktopsEngineProcessAndEachPageComesBackAfterAFailure) {
  Rig rig;
  ASSERT_TRUE(LoopProxy(rig.platform.sink).post(Quit{}));
  rig.run();
  auto* desktop = rig.platform.web_view("desktop_view");
  auto* island = rig.platform.web_view("island_view");
  ASSERT_TRUE(desktop && island);
  // The desktop view is built with nothing to share, while the island records desktop_view as the
  // view it shares with.
  EXPECT_EQ(desktop->settings.share_process_with, nullptr);
  EXPECT_EQ(island->shares_process_with, "desktop_view");
  rig.platform.log->clear();
  for (auto* state : {desktop, island}) {
    ASSERT_TRUE(state->settings.on_process_ended);
    testing::FakeWebView view(state->name, rig.platform.log);
    state->settings.on_process_ended(view, PageProcessEnd::Crashed);
  }
  EXPECT_THAT(rig.platform.log->entries(),
              ElementsAre("desktop_view.load_start_url()", "island_view.load_start_url()"));
}

// Each press posts ToggleDesktop whatever its id, releases post nothing, and closing the queue
// makes the forwarder return.
TEST(HotKeyForwarding, PressesToggleReleasesDoNothingAndAClosedQueueEnds) {
  auto log = std::make_shared<CallLog>();
  auto sink = std::make_shared<testing::FakeEventSink>(log);
  BlockingQueue<HotKeyNotice> notices;
  notices.push({1, true});
  notices.push({1, false});
  notices.push({9, true});  // the id is not examined
  notices.push({9, false});
  notices.close();
  forward_hot_key_notices(notices, LoopProxy(sink));
  EXPECT_THAT(log->entries(), ElementsAre("post ToggleDesktop", "post ToggleDesktop"));

  // After end the sink refuses posts. The forwarder logs the failed post and still returns once
  // the closed queue is drained.
  sink->end();
  BlockingQueue<HotKeyNotice> late;
  late.push({1, true});
  late.close();
  forward_hot_key_notices(late, LoopProxy(sink));
  EXPECT_EQ(log->entries().back(), "post-failed ToggleDesktop");
}

}  // namespace
}  // namespace qirano
