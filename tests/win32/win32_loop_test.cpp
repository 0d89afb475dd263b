// The Win32 event loop and platform under Wine: posting order and end, close requests, the web-view seam.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_platform.h"
#include "scripted_web_view.h"
#include "win32_test_support.h"

namespace qirano {
namespace {

using testing::pump_until;
using win32::Win32EventLoop;
using win32::Win32Platform;

std::string text_of(const LoopEvent& event) {
  const auto* user = std::get_if<UserEvent>(&event);
  const auto* script = user ? std::get_if<RunPageScript>(user) : nullptr;
  return script ? script->script : std::string();
}

TEST(Win32EventLoop, EventsFromSeveralThreadsArriveOnceEachInPostingOrderOnTheMainThread) {
  auto loop = Win32EventLoop::create();
  ASSERT_TRUE(loop);
  const auto main_thread = std::this_thread::get_id();
  constexpr int THREADS = 4;
  constexpr int PER_THREAD = 400;
  // Some posts are queued before the loop runs; the rest while it runs.
  ASSERT_TRUE(loop->proxy().post(RunPageScript{"early"}));
  std::vector<std::thread> posters;
  for (int t = 0; t < THREADS; ++t) {
    posters.emplace_back([proxy = loop->proxy(), t] {
      for (int i = 0; i < PER_THREAD; ++i) proxy.post(RunPageScript{std::to_string(t) + ":" + std::to_string(i)});
    });
  }
  std::vector<std::string> received;
  bool off_main_thread = false;
  const int code = loop->run([&](LoopEvent event, ControlFlow& control) {
    if (std::this_thread::get_id() != main_thread) off_main_thread = true;
    if (std::holds_alternative<LoopEnding>(event)) return;
    received.push_back(text_of(event));
    if (received.size() == 1 + THREADS * PER_THREAD) control.exit(7);
  });
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(off_main_thread);
  ASSERT_EQ(received.size(), 1u + THREADS * PER_THREAD);
  EXPECT_EQ(received.front(), "early");
  std::map<int, int> next;  // per thread, the number expected next
  for (std::size_t i = 1; i < received.size(); ++i) {
    const auto colon = received[i].find(':');
    const int thread = std::stoi(received[i].substr(0, colon));
    const int number = std::stoi(received[i].substr(colon + 1));
    ASSERT_EQ(number, next[thread]) << "out of order from thread " << thread;
    ++next[thread];
  }
}

TEST(Win32EventLoop, TheHandlerIsNeverReenteredFromANestedMessageLoop) {
  auto loop = Win32EventLoop::create();
  ASSERT_TRUE(loop);
  const LoopProxy proxy = loop->proxy();
  ASSERT_TRUE(proxy.post(RunPageScript{"nest"}));
  int depth = 0;
  int deepest = 0;
  std::vector<std::string> received;
  loop->run([&](LoopEvent event, ControlFlow& control) {
    if (std::holds_alternative<LoopEnding>(event)) return;
    ++depth;
    deepest = std::max(deepest, depth);
    received.push_back(text_of(event));
    if (received.back() == "nest") {
      // As a system move or a popup menu would: a message loop of its own while the handler runs, with posts
      // arriving meanwhile.
      for (int i = 0; i < 5; ++i) proxy.post(RunPageScript{"later" + std::to_string(i)});
      MSG message{};
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    if (received.size() == 6) control.exit(0);
    --depth;
  });
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(received, (std::vector<std::string>{"nest", "later0", "later1", "later2", "later3", "later4"}));
}

TEST(Win32EventLoop, AfterExitNothingMoreIsDeliveredLoopEndingComesOnceAndPostsFail) {
  auto loop = Win32EventLoop::create();
  ASSERT_TRUE(loop);
  const LoopProxy proxy = loop->proxy();
  for (const char* name : {"first", "second", "third"}) ASSERT_TRUE(proxy.post(RunPageScript{name}));
  // A quit posted by someone else does not end the loop: only the handler does.
  PostQuitMessage(3);
  std::vector<std::string> received;
  int endings = 0;
  bool post_while_ending = true;
  const int code = loop->run([&](LoopEvent event, ControlFlow& control) {
    if (std::holds_alternative<LoopEnding>(event)) {
      ++endings;
      post_while_ending = proxy.post(RunPageScript{"too late"});
      return;
    }
    received.push_back(text_of(event));
    if (received.size() == 2) control.exit(42);
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(received, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(endings, 1);
  EXPECT_FALSE(post_while_ending);
  EXPECT_FALSE(proxy.post(RunPageScript{"after"}));
  bool from_thread = true;
  std::thread([&] { from_thread = proxy.post(Quit{}); }).join();
  EXPECT_FALSE(from_thread);
  // And the proxy outlives the loop harmlessly.
  loop.reset();
  EXPECT_FALSE(proxy.post(Quit{}));
}

WindowAttributes attributes(const std::string& title) {
  WindowAttributes result;
  result.title = title;
  result.inner_size = {300, 200};
  return result;
}

TEST(Win32Platform, CloseRequestsReachTheLoopThatMadeTheWindowAndNeverDestroyIt) {
  Win32Platform platform(nullptr, nullptr);
  auto loop = platform.create_event_loop();
  ASSERT_TRUE(loop);
  auto first = platform.create_window(*loop.value(), attributes("qirano close test one"));
  auto second = platform.create_window(*loop.value(), attributes("qirano close test two"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.value()->id(), second.value()->id());
  const HWND first_window = FindWindowW(L"QiranoShellWindow", L"qirano close test one");
  const HWND second_window = FindWindowW(L"QiranoShellWindow", L"qirano close test two");
  ASSERT_TRUE(first_window && second_window);
  // The title-bar button and Alt+F4 both arrive as WM_SYSCOMMAND SC_CLOSE, which becomes WM_CLOSE.
  PostMessageW(second_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(first_window, WM_CLOSE, 0, 0);
  std::vector<WindowId> closed;
  loop.value()->run([&](LoopEvent event, ControlFlow& control) {
    if (const auto* request = std::get_if<CloseRequested>(&event)) closed.push_back(request->window);
    if (closed.size() == 2) control.exit(0);
  });
  EXPECT_EQ(closed, (std::vector<WindowId>{second.value()->id(), first.value()->id()}));
  EXPECT_TRUE(IsWindow(first_window) && IsWindowVisible(first_window));
  EXPECT_TRUE(IsWindow(second_window) && IsWindowVisible(second_window));
}

TEST(Win32Platform, WindowsAndWebViewsOnlyForWhatThisPlatformMade) {
  Win32Platform platform(nullptr, nullptr);
  Win32Platform other(nullptr, nullptr);
  auto loop = platform.create_event_loop();
  auto foreign_loop = other.create_event_loop();
  ASSERT_TRUE(loop && foreign_loop);
  EXPECT_FALSE(platform.create_window(*foreign_loop.value(), attributes("qirano foreign loop")));
  auto window = platform.create_window(*loop.value(), attributes("qirano own loop"));
  auto foreign_window = other.create_window(*foreign_loop.value(), attributes("qirano foreign window"));
  ASSERT_TRUE(window && foreign_window);
  WebViewSettings settings;
  settings.url = "http://127.0.0.1:5115/";
  EXPECT_FALSE(platform.create_web_view(*foreign_window.value(), settings));
  const auto no_engine = platform.create_web_view(*window.value(), settings);
  ASSERT_FALSE(no_engine);
  EXPECT_NE(no_engine.error().text.find("no web engine"), std::string::npos);
  // A window that is gone is not found again, even should another take its address.
  Window& gone = *window.value();
  window.value().reset();
  EXPECT_FALSE(platform.create_web_view(gone, settings));
  // Hot key and tray stand-ins when none were given.
  EXPECT_FALSE(platform.hot_keys().register_alt_shift_m());
  EXPECT_FALSE(platform.tray().create_tray_icon("QIRANO AI OS", RgbaImage{1, 1, {0, 0, 0, 255}}));
}

TEST(Win32Platform, AScriptedWebViewReplaysItsPageFromTheLoopOnEveryLoad) {
  auto log = std::make_shared<testing::ScriptedViewLog>();
  Win32Platform platform(
      nullptr, nullptr,
      testing::scripted_web_views(
          {{"http://127.0.0.1:5115/island", {"a", "b"}}, {"http://127.0.0.1:5115/", {"desktop"}}}, log));
  auto loop = platform.create_event_loop();
  ASSERT_TRUE(loop);
  auto window = platform.create_window(*loop.value(), attributes("qirano scripted view"));
  ASSERT_TRUE(window);
  std::vector<std::string> seen;
  WebViewSettings settings;
  settings.url = "http://127.0.0.1:5115/island";
  settings.on_ipc = [&](std::string text, std::string url) { seen.push_back(text + "@" + url); };
  auto view = platform.create_web_view(*window.value(), settings);
  ASSERT_TRUE(view);
  EXPECT_TRUE(seen.empty()) << "delivered during creation";
  ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
  view.value()->evaluate_script("window.x = 1");
  view.value()->load_start_url();
  EXPECT_EQ(seen.size(), 2u) << "delivered during a call into the view";
  ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
  const std::string url = "http://127.0.0.1:5115/island";
  EXPECT_EQ(seen, (std::vector<std::string>{"a@" + url, "b@" + url, "a@" + url, "b@" + url}));
  EXPECT_EQ(log->loads, (std::vector<std::string>{url, url}));
  EXPECT_EQ(log->evaluated, (std::vector<std::string>{"window.x = 1"}));
}

TEST(Win32Platform, DeclaresPerMonitorDpiAwareness) {
  Win32Platform platform(nullptr, nullptr);
  // Under Wine 8 the per-monitor-v2 context is refused and the process is per-monitor aware from the start;
  // Windows without a manifest starts unaware. Either way the process ends up per-monitor aware.
  using GetContext = HANDLE(WINAPI*)();
  using Awareness = int(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto get_context = reinterpret_cast<GetContext>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<Awareness>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_TRUE(get_context && awareness);
  EXPECT_EQ(awareness(get_context()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
}

// What the fatal message box showed, read from a timer that runs inside the box's own message loop.
struct SeenBox {
  std::wstring title;
  std::wstring text;
  bool clicked = false;
};
SeenBox seen_box;

void CALLBACK look_for_box(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND box = FindWindowW(L"#32770", win32::PROGRAM_TITLE);
  if (!box || !IsWindowVisible(box) || seen_box.clicked) return;
  const HWND button = GetDlgItem(box, IDOK);
  RECT place{};
  if (!button || !GetWindowRect(button, &place)) return;
  KillTimer(nullptr, timer);
  wchar_t title[64] = L"";
  GetWindowTextW(box, title, 64);
  seen_box.title = title;
  wchar_t text[512] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's message is its static control 0xFFFF
  seen_box.text = text;
  // The user's click on OK, from the X server.
  seen_box.clicked = testing::start_linux("xdotool mousemove " + std::to_string((place.left + place.right) / 2) + " " +
                                          std::to_string((place.top + place.bottom) / 2) + " click 1");
}

// A program started from Explorer has no standard error: a fatal start-up message is shown in a box, which stays
// until the user closes it.
TEST(Win32Platform, AFatalMessageIsShownInABoxUntilTheUserClosesIt) {
  Win32Platform platform(nullptr, nullptr);
  seen_box = SeenBox{};
  SetTimer(nullptr, 0, 50, &look_for_box);
  platform.show_fatal_message("failed to build floating bar window: 0x80070008 (Not enough memory.)");
  EXPECT_TRUE(seen_box.clicked);
  EXPECT_EQ(seen_box.title, L"QIRANO AI OS");
  EXPECT_TRUE(seen_box.text == L"failed to build floating bar window: 0x80070008 (Not enough memory.)");
  EXPECT_FALSE(FindWindowW(L"#32770", win32::PROGRAM_TITLE)) << "the box is gone once it returns";
}

}  // namespace
}  // namespace qirano
