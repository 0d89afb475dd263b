// The WebView2 web view port against a stand-in for the runtime: the order of creation, what is asked of the
// runtime, messages and their origin check, scripts, new windows, failures with their cause, lifetime, process
// ends and start-page retries.
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/ipc_dispatcher.h"
#include "platform/win32/webview2_app_page.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/webview2_web_view.h"
#include "webview2_double.h"
#include "win32_test_support.h"

namespace qirano {
namespace {

using namespace std::chrono_literals;
using testing::Completion;
using testing::pump_until;
using testing::WebView2Double;
using testing::WebView2DoubleOptions;
using win32::WebView2Runtime;

constexpr char DESKTOP_URL[] = "http://127.0.0.1:5115/app";
constexpr char ISLAND_URL[] = "http://127.0.0.1:5115/app?island=1";
constexpr char BRIDGE_SCRIPT[] = "window.__bridgeStarted = true;";

// Each wchar_t is cut down to a char, so any character outside ASCII would come out mangled rather
// than converted. Here it serves the browser-argument constant and the trace names.
std::string narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }  // ASCII only

// A plain top-level window hosting the view, destroyed after it.
class HostWindow {
 public:
  // RegisterClassExW's result is not checked. After the first HostWindow the class already exists,
  // so the call fails, but CreateWindowExW still finds the class by name.
  HostWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // The window handles nothing itself. Whatever the view does when its host is resized or shown
    // can only come from watching this default-processed window.
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QiranoWebView2TestHost";
    RegisterClassExW(&window_class);
    // There is no WS_VISIBLE, so the window starts hidden and "visible 1" can only follow an
    // explicit ShowWindow. The 640x480 size is the outer frame; the client area is smaller.
    window_ = CreateWindowExW(0, L"QiranoWebView2TestHost", L"web view host", WS_OVERLAPPEDWINDOW, 40, 40, 640, 480,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  // Tests declare the host before the runtime and the view, so the window is destroyed after both
  // of them.
  ~HostWindow() { DestroyWindow(window_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND get() const { return window_; }
  // "bounds 0,0,<width>,<height>" of the client area as it is now.
  std::string bounds_line() const {
    // GetClientRect always reports left and top as 0. The line therefore matches what a view
    // filling the whole client area reports.
    RECT client{};
    GetClientRect(window_, &client);
    return "bounds " + std::to_string(client.left) + "," + std::to_string(client.top) + "," +
           std::to_string(client.right) + "," + std::to_string(client.bottom);
  }

 private:
  HWND window_ = nullptr;
};

// Only the URL and the bridge script are set, so every other field keeps its default. The desktop
// cases below expect that default background to be recorded as "background 255,0,0,0".
WebViewSettings page(const char* url) {
  WebViewSettings settings;
  settings.url = url;
  settings.init_script = BRIDGE_SCRIPT;
  return settings;
}

WebViewSettings island_page() {
  WebViewSettings settings = page(ISLAND_URL);
  settings.transparent = true;
  settings.background = Rgba8{0, 0, 0, 0};
  return settings;
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps std::tolower's argument in range for bytes above 127. The only
  // use is a case-insensitive search for "time" in an error description.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The latest call starting with `prefix`; empty when there is none.
std::string last_call(const WebView2Double& engine, std::string_view prefix) {
  // calls() returns a fresh vector each time, so it is copied once. Both reverse iterators then
  // point into the same vector.
  const auto calls = engine.calls();
  // Searching from the back returns the setting's final value when it was recorded more than once.
  // substr clamps for calls shorter than the prefix, so those never match.
  const auto found = std::find_if(calls.rbegin(), calls.rend(), [&](const std::string& call) {
    return std::string_view(call).substr(0, prefix.size()) == prefix;
  });
  return found == calls.rend() ? std::string() : *found;
}

TEST(WebView2View, RegistersTheBridgeBeforeTheFirstNavigationWithTheRuntimeSettingsAsked) {
  struct Case {
    const char* name;
    WebViewSettings settings;
    const char* background;
    const char* dev_tools;
  };
  WebViewSettings debugged = page(DESKTOP_URL);
  debugged.developer_tools = true;
  const Case cases[] = {
      {"desktop", page(DESKTOP_URL), "background 255,0,0,0", "devtools 0"},
      {"island", island_page(), "background 0,0,0,0", "devtools 0"},
      {"desktop while debugging", debugged, "background 255,0,0,0", "devtools 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The double is declared before the runtime so it outlives every COM object it hands out, as
    // its own contract requires.
    WebView2Double engine;
    HostWindow host;
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), c.settings);
    ASSERT_TRUE(view) << view.error();

    ASSERT_FALSE(engine.calls().empty());
    // The very first recorded call must be the environment request carrying the port's browser
    // arguments, and the next line checks there is only one.
    EXPECT_EQ(engine.calls().front(), "create-environment args=" + narrow(win32::WEBVIEW2_BROWSER_ARGUMENTS));
    EXPECT_EQ(engine.count("create-environment"), 1u);
    // Registered, its registration finished, and only then the page asked for.
    const auto script = engine.find("add-script ");
    const auto registered = engine.find("add-script-completed");
    const auto navigation = engine.find("navigate ");
    ASSERT_NE(navigation, std::string::npos);
    // A missing call yields npos, the largest size_t, so these EXPECT_LTs fail rather than pass
    // vacuously. For example, with no registration at all, script is npos and npos < registered is
    // false.
    EXPECT_LT(script, registered);
    // The double finishes a registration only after three message rounds by default. create_view
    // must wait for that completion before it navigates.
    EXPECT_LT(registered, navigation);
    EXPECT_EQ(engine.calls()[navigation], std::string("navigate ") + c.settings.url);
    EXPECT_EQ(engine.count("navigate "), 1u);
    EXPECT_EQ(engine.count("add-script "), 1u);
    // One script: window.ipc defined first, the bridge after it.
    const std::string text = engine.calls()[script];
    // Either spelling of the ipc definition is accepted. If one find gives npos, the minimum takes
    // the other; if both do, the ASSERT below stops the case.
    const auto ipc = std::min(text.find("window.ipc"), text.find("\"ipc\""));
    const auto bridge = text.find(BRIDGE_SCRIPT);
    ASSERT_NE(ipc, std::string::npos);
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_LT(ipc, bridge);

    EXPECT_NE(engine.find(c.background), std::string::npos);
    EXPECT_EQ(engine.count("background "), 1u);
    EXPECT_NE(engine.find(c.dev_tools), std::string::npos);
    EXPECT_NE(engine.find("zoom-control 0"), std::string::npos);
    // Beside the app-page settings (ThePageBehavesAsAnAppsNotABrowsers), the runtime's defaults are kept.
    EXPECT_EQ(engine.count("setting "), 4u);
    EXPECT_EQ(engine.count("setting IsStatusBarEnabled") + engine.count("setting AreBrowserAcceleratorKeysEnabled") +
                  engine.count("setting IsPinchZoomEnabled") + engine.count("setting IsSwipeNavigationEnabled"),
              4u);

    // The first bounds sent to the runtime must equal the host's client area at creation.
    EXPECT_NE(engine.find(host.bounds_line()), std::string::npos);
    SetWindowPos(host.get(), nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::string resized = host.bounds_line();
    // The resize reaches the view through window messages, so the test pumps until the new
    // client-area bounds appear.
    EXPECT_TRUE(pump_until([&] { return engine.find(resized) != std::string::npos; })) << resized;
    // Shown and hidden with its window.
    ShowWindow(host.get(), SW_SHOWNA);
    EXPECT_TRUE(pump_until([&] { return last_call(engine, "visible ") == "visible 1"; }));
    ShowWindow(host.get(), SW_HIDE);
    EXPECT_TRUE(pump_until([&] { return last_call(engine, "visible ") == "visible 0"; }));
  }
}

// A text and URL pair, reused below for a new-window request's url and document_url.
struct Posted {
  std::string text;
  std::string url;
  // The defaulted equality lets EXPECT_EQ compare whole vectors, so order and count are checked
  // together.
  bool operator==(const Posted&) const = default;
};

TEST(WebView2View, PostedStringsReachTheCallbackExactlyAndOtherMessagesNever) {
  WebView2Double engine;
  HostWindow host;
  std::vector<Posted> posted;
  WebViewSettings settings = page(DESKTOP_URL);
  // The callback receives the text and source address as narrow strings. The expectations below
  // require them to equal the posted wide text character for character.
  settings.on_ipc = [&](std::string text, std::string url) { posted.push_back({std::move(text), std::move(url)}); };
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), settings);
  ASSERT_TRUE(view) << view.error();

  // A message that is not a string must never reach on_ipc.
  engine.post_json(LR"({"a":1})", L"http://127.0.0.1:5115/app");
  // The explicit length 3 keeps the embedded NUL in the wstring. The expected value below has it
  // too, so any C-string handling on the way would truncate it and fail.
  engine.post_string(std::wstring(L"a\0b", 3), L"http://127.0.0.1:5115/app");
  // Escaped quotes and a backslash must pass unchanged, and the island's address must be reported
  // as this message's source.
  engine.post_string(LR"({"type":"drag_window","source":"جزيرة \"x\"\\"})", L"http://127.0.0.1:5115/app?island=1");
  // The non-string message went first: in posting order, it would have arrived before the last string.
  ASSERT_TRUE(pump_until([&] { return posted.size() >= 2; }));
  // Comparing the whole vector means a delivered JSON message would sit first and break the match.
  const std::vector<Posted> expected = {
      {std::string("a\0b", 3), "http://127.0.0.1:5115/app"},
      {R"({"type":"drag_window","source":"جزيرة \"x\"\\"})", "http://127.0.0.1:5115/app?island=1"},
  };
  EXPECT_EQ(posted, expected);
}

// What the dispatcher posts into the loop.
class RecordingSink final : public EventSink {
 public:
  // Every event is accepted and kept for the test to inspect.
  bool post(UserEvent event) override {
    events.push_back(std::move(event));
    return true;
  }
  std::vector<UserEvent> events;
};

class NoOpener final : public UrlOpener {
 protected:
  // Reports success without opening anything, so the dispatcher's opener path causes no outside
  // effect.
  bool launch(const std::string&) override { return true; }
};

TEST(WebView2View, OnlyTheBackendsExactOriginReachesTheShell) {
  WebView2Double engine;
  HostWindow host;
  auto sink = std::make_shared<RecordingSink>();
  NoOpener opener;
  // The dispatcher posts shell events through a LoopProxy around the sink, so anything it lets
  // through lands in sink->events.
  IpcDispatcher dispatcher(LoopProxy(sink), opener);
  int delivered = 0;
  WebViewSettings settings = island_page();
  // delivered counts every message reaching the callback. The loop can then wait for each message
  // even when the dispatcher drops it and the sink stays empty.
  settings.on_ipc = [&](const std::string& text, const std::string& url) {
    ++delivered;
    dispatcher.handle_ipc_message(text, url);
  };
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), settings);
  ASSERT_TRUE(view) << view.error();

  const struct {
    const wchar_t* source;
    bool reaches_shell;
  } cases[] = {
      {L"http://127.0.0.1:5115/app?island=1", true},   {L"http://localhost:5115/app", false},
      {L"http://127.0.0.1:5116/app", false},           {L"https://evil.example/", false},
      {L"http://127.0.0.1:5115.evil.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.source));
    // Cleared so each case sees only the events caused by its own message.
    sink->events.clear();
    const int before = delivered;
    engine.post_string(LR"({"type":"toggle_island"})", c.source);
    // Every source reaches on_ipc. Whether the shell hears of the message is decided by the
    // dispatcher's check, not by the view.
    ASSERT_TRUE(pump_until([&] { return delivered == before + 1; }));
    if (c.reaches_shell) {
      ASSERT_EQ(sink->events.size(), 1u);
      EXPECT_TRUE(std::holds_alternative<ToggleIsland>(sink->events.front()));
    } else {
      EXPECT_TRUE(sink->events.empty());
    }
  }
}

TEST(WebView2View, EvaluatesScriptsInOrderAfterTheNavigationAndLoadsTheStartPageAgain) {
  WebView2Double engine;
  HostWindow host;
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
  ASSERT_TRUE(view) << view.error();

  // The scripts are given right after create_view returns. The view must still send them after the
  // navigation, in the order given.
  for (const char* script : {"a", "b", "c"}) view.value()->evaluate_script(script);
  ASSERT_TRUE(pump_until([&] { return engine.count("execute-script ") == 3; }));
  const auto navigation = engine.find("navigate ");
  const auto a = engine.find("execute-script ");
  EXPECT_LT(navigation, a);
  // Checking a, a+1 and a+2 also proves no other recorded call came between the three scripts.
  EXPECT_EQ(engine.calls()[a], "execute-script a");
  EXPECT_EQ(engine.calls()[a + 1], "execute-script b");
  EXPECT_EQ(engine.calls()[a + 2], "execute-script c");

  // Loading the start page again must navigate to the same URL once more, with no new registration
  // being checked.
  view.value()->load_start_url();
  ASSERT_TRUE(pump_until([&] { return engine.count("navigate ") == 2; }));
  // Searching from navigation + 1 skips the first navigation and finds the second.
  EXPECT_EQ(engine.calls()[engine.find("navigate ", navigation + 1)], std::string("navigate ") + DESKTOP_URL);
}

TEST(WebView2View, NewWindowRequestsAreAlwaysHandledAndReportedWithTheCurrentDocument) {
  for (const bool with_callback : {true, false}) {
    SCOPED_TRACE(with_callback ? "with a callback" : "without a callback");
    WebView2Double engine;
    HostWindow host;
    std::vector<Posted> requests;
    WebViewSettings settings = page(DESKTOP_URL);
    if (with_callback) {
      settings.on_new_window = [&](NewWindowRequest request) {
        requests.push_back({std::move(request.url), std::move(request.document_url)});
      };
    }
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();

    // The document address given here is what the request must report as document_url, including
    // its fragment.
    engine.set_source(L"http://127.0.0.1:5115/app#settings");
    engine.request_new_window(L"https://example.org/doc?x=1");
    // "handled 1" is expected whether or not a callback exists, so the runtime is never left to
    // open a window of its own.
    ASSERT_TRUE(pump_until([&] { return engine.count("handled ") == 1; }));
    EXPECT_EQ(engine.calls()[engine.find("handled ")], "handled 1");
    if (with_callback) {
      ASSERT_TRUE(pump_until([&] { return requests.size() == 1; }));
      EXPECT_EQ(requests.front(), (Posted{"https://example.org/doc?x=1", "http://127.0.0.1:5115/app#settings"}));
    }
  }
}

TEST(WebView2View, NewWindowRequestsSayWhichFrameAskedAndWhetherAUserDid) {
  WebView2Double engine;
  HostWindow host;
  std::vector<NewWindowRequest> requests;
  WebViewSettings settings = page(DESKTOP_URL);
  settings.on_new_window = [&](NewWindowRequest request) { requests.push_back(std::move(request)); };
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), settings);
  ASSERT_TRUE(view) << view.error();

  // The first request carries a frame address and a user gesture.
  engine.request_new_window(L"https://example.org/a", true, L"https://ads.example.test/frame.html");
  engine.request_new_window(L"https://example.org/b", false);  // a runtime that does not say which frame asked
  ASSERT_TRUE(pump_until([&] { return requests.size() == 2; }));
  // A runtime that reports no frame gives frame_url as nullopt, not an empty string.
  EXPECT_EQ(requests[0].frame_url, std::optional<std::string>("https://ads.example.test/frame.html"));
  EXPECT_TRUE(requests[0].user_gesture);
  EXPECT_EQ(requests[1].frame_url, std::nullopt);
  EXPECT_FALSE(requests[1].user_gesture);
  EXPECT_EQ(engine.count("handled 1"), 2u);
}

TEST(WebView2View, TopLevelNavigationsStayOnTheStartOriginAndAskedForAddressesAreHandedOn) {
  WebView2Double engine;
  HostWindow host;
  std::vector<NewWindowRequest> requests;
  WebViewSettings settings = page(DESKTOP_URL);
  settings.on_new_window = [&](NewWindowRequest request) { requests.push_back(std::move(request)); };
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), settings);
  ASSERT_TRUE(view) << view.error();

  // Only a document of the start origin gets window.ipc and the bridge.
  const std::string script = engine.calls()[engine.find("add-script ")];
  // The guard checks for the top window and the exact start origin. Frames and documents of other
  // origins therefore run neither window.ipc nor the bridge.
  EXPECT_NE(script.find("if (window === window.top && window.location.origin === \"http://127.0.0.1:5115\") {"),
            std::string::npos)
      << script;

  // A same-origin address with another query or path, or a same-origin redirect, is allowed
  // (true). Per the double, it then becomes the document's address.
  EXPECT_TRUE(engine.start_navigation(L"http://127.0.0.1:5115/app?x=1", false, false));
  EXPECT_TRUE(engine.start_navigation(L"http://127.0.0.1:5115/next", false, true));
  // A different origin is cancelled. Since the navigation is not a redirect, it is handed to
  // on_new_window with the user gesture kept.
  EXPECT_FALSE(engine.start_navigation(L"https://example.org/help", true, false));  // a link: handed on
  EXPECT_FALSE(engine.start_navigation(L"https://example.org/moved", false, true));  // a redirect: refused only
  // A file address is cancelled but never handed on, even with a user gesture. Only two requests
  // are expected from the six navigations.
  EXPECT_FALSE(engine.start_navigation(L"file:///C:/Windows/win.ini", true, false));
  EXPECT_FALSE(engine.start_navigation(L"http://localhost:5115/app", false, false));  // location.href
  ASSERT_TRUE(pump_until([&] { return requests.size() == 2; }));
  EXPECT_EQ(requests[0].url, "https://example.org/help");
  // The allowed redirect to /next made it the document's address, so the first handed-on request
  // reports it.
  EXPECT_EQ(requests[0].document_url, "http://127.0.0.1:5115/next");
  EXPECT_TRUE(requests[0].user_gesture);
  EXPECT_EQ(requests[1].url, "http://localhost:5115/app");
  EXPECT_FALSE(requests[1].user_gesture);
  // Four cancels: the link, the redirect away, the file address and localhost. The two same-origin
  // navigations add none.
  EXPECT_EQ(engine.count("cancel 1"), 4u);
}

TEST(WebView2View, ScriptsRunOnlyWhileTheDocumentHasTheStartOrigin) {
  WebView2Double engine;
  HostWindow host;
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
  ASSERT_TRUE(view) << view.error();
  // While the document is on another origin, a script is discarded at the call rather than held.
  // Once the origin returns, only "kept" has run.
  engine.set_source(L"https://example.org/");
  view.value()->evaluate_script("dropped");
  // The fragment differs, but the origin matches the start page, so scripts run again.
  engine.set_source(L"http://127.0.0.1:5115/app#top");
  view.value()->evaluate_script("kept");
  ASSERT_TRUE(pump_until([&] { return engine.count("execute-script ") == 1; }));
  EXPECT_EQ(engine.count("execute-script kept"), 1u);
}

TEST(WebView2View, APageThatGoesOnNotAnsweringIsEndedAndReportedOnce) {
  for (const bool past_the_grace : {false, true}) {
    SCOPED_TRACE(past_the_grace ? "reported for the whole grace" : "reported once, within the grace");
    WebView2Double engine;
    HostWindow host;
    std::vector<PageProcessEnd> ends;
    WebViewSettings settings = page(DESKTOP_URL);
    settings.on_process_ended = [&](WebView&, PageProcessEnd end) { ends.push_back(end); };
    // A grace of nothing ends the page at its first report; the real one waits five seconds of reports.
    WebView2Runtime runtime(engine.environment_function(), win32::WEBVIEW2_CREATION_BOUND, {},
                            past_the_grace ? std::chrono::milliseconds(0) : HUNG_PAGE_GRACE);
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();

    // An unresponsive report. What follows depends on the grace given to the runtime.
    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                        COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE);
    if (past_the_grace) {
      // With a zero grace, the first report ends the page: Unresponsive is reported once and the
      // view is closed.
      ASSERT_TRUE(pump_until([&] { return !ends.empty(); }));
      EXPECT_EQ(ends, std::vector<PageProcessEnd>{PageProcessEnd::Unresponsive});
      EXPECT_EQ(engine.count("close"), 1u) << "the view of the page that stopped answering is closed";
    } else {
      // The page is asked whether it answers; nothing is ended.
      ASSERT_TRUE(pump_until([&] { return engine.count("execute-script 0") == 1; }));
      // A crash reported later arrives alone as Crashed, which shows that no Unresponsive end was
      // held back. The view is not closed by the port for it.
      engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
      ASSERT_TRUE(pump_until([&] { return !ends.empty(); }));
      EXPECT_EQ(ends, std::vector<PageProcessEnd>{PageProcessEnd::Crashed});
      EXPECT_EQ(engine.count("close"), 0u);
    }
  }
}

TEST(WebView2View, CreationFailuresAreReportedWithTheirCauseAndLeaveNothingBehind) {
  const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const HRESULT denied = E_ACCESSDENIED;
  const HRESULT timeout = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  struct Case {
    const char* name;
    WebView2DoubleOptions options;
    HRESULT reported;
    bool controller_made;
  };
  const Case cases[] = {
      {"environment refused at once", {.environment = Completion::FailsAtOnce, .failure = missing}, missing, false},
      {"environment failing later", {.environment = Completion::FailsLater, .failure = denied}, denied, false},
      {"environment never ready", {.environment = Completion::Never}, timeout, false},
      {"controller refused at once", {.controller = Completion::FailsAtOnce, .failure = denied}, denied, false},
      {"controller failing later", {.controller = Completion::FailsLater, .failure = missing}, missing, false},
      {"controller never ready", {.controller = Completion::Never}, timeout, false},
      {"script registration failing", {.script_result = E_FAIL}, E_FAIL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The double is made per case with that case's options.
    WebView2Double engine(c.options);
    HostWindow host;
    {
      // A short bound only where nothing ever answers: elsewhere a stall of the machine must not turn the failure
      // into a time-out.
      WebView2Runtime runtime(engine.environment_function(),
                              c.reported == timeout ? 300ms : win32::WEBVIEW2_CREATION_BOUND);
      auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
      // Every case fails. Only the script-registration case got as far as making a controller.
      ASSERT_FALSE(view);
      const Error& error = view.error();
      EXPECT_EQ(error.category, ErrorCategory::Hresult);
      // The error keeps the raw HRESULT as its code, so the cause survives the failure unchanged.
      EXPECT_EQ(static_cast<HRESULT>(error.code), c.reported) << error;
      // The description must contain the system's text for the HRESULT. Empty text would make the
      // search below pass trivially, hence the check on the line after.
      const std::string words = win32::hresult_message(c.reported);
      EXPECT_FALSE(words.empty());
      EXPECT_NE(error.describe().find(words), std::string::npos) << error;
      if (c.reported == timeout) {
        // A time-out must say so in its description, in any letter case.
        EXPECT_NE(lower(error.describe()).find("time"), std::string::npos) << error;
      }
      // Whatever fails, the page is never asked for.
      EXPECT_EQ(engine.count("navigate "), 0u);
      // A controller that was made is closed exactly once. Where none was made, nothing is closed.
      EXPECT_EQ(engine.count("close"), c.controller_made ? 1u : 0u);
    }
    // Once the runtime is destroyed, every COM object of the double has been released, including
    // after a failed creation.
    EXPECT_EQ(engine.live_objects(), 0);
  }
}

// An app's page, not a browser's: no status bubble, no browser keys (but while debugging, when they also open the
// developer tools), no swipe navigation, no pinch zoom; the right-click menu keeps editing items only.
TEST(WebView2View, ThePageBehavesAsAnAppsNotABrowsers) {
  for (const bool debugging : {false, true}) {
    SCOPED_TRACE(debugging ? "debugging" : "in use");
    WebView2Double engine;
    HostWindow host;
    WebView2Runtime runtime(engine.environment_function());
    WebViewSettings settings = page(DESKTOP_URL);
    settings.developer_tools = debugging;
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();
    // last_call reads the final value, so a setting flipped back later in creation would show
    // here.
    EXPECT_EQ(last_call(engine, "setting IsStatusBarEnabled"), "setting IsStatusBarEnabled 0");
    EXPECT_EQ(last_call(engine, "setting AreBrowserAcceleratorKeysEnabled"),
              debugging ? "setting AreBrowserAcceleratorKeysEnabled 1" : "setting AreBrowserAcceleratorKeysEnabled 0");
    EXPECT_EQ(last_call(engine, "setting IsPinchZoomEnabled"), "setting IsPinchZoomEnabled 0");
    EXPECT_EQ(last_call(engine, "setting IsSwipeNavigationEnabled"), "setting IsSwipeNavigationEnabled 0");
    // The settings are made before the first navigation.
    EXPECT_LT(engine.find("setting IsSwipeNavigationEnabled"), engine.find("navigate "));
  }
  struct Item {
    const wchar_t* name;
    bool kept;
    bool kept_debugging;
  };
  // Each item is checked both outside and while debugging. Editing items are always kept;
  // inspectElement is kept only while debugging; browser navigation and sharing items never are.
  for (const Item& item :
       {Item{L"cut", true, true}, Item{L"copy", true, true}, Item{L"paste", true, true}, Item{L"selectAll", true, true},
        Item{L"spellCheck", true, true}, Item{L"inspectElement", false, true}, Item{L"back", false, false},
        Item{L"forward", false, false}, Item{L"reload", false, false}, Item{L"saveAs", false, false},
        Item{L"print", false, false}, Item{L"viewPageSource", false, false}, Item{L"openLinkInNewWindow", false, false},
        Item{L"share", false, false}, Item{L"", false, false}, Item{L"Copy", false, false}}) {
    // The name comparison is case-sensitive, so "Copy" is refused where "copy" is kept. The empty
    // name is refused too.
    EXPECT_EQ(win32::keeps_context_menu_item(item.name, false), item.kept) << narrow(item.name);
    EXPECT_EQ(win32::keeps_context_menu_item(item.name, true), item.kept_debugging) << narrow(item.name);
  }
}

// Where the views keep their data: in the user's local application data, never beside the executable (which a
// user cannot write under Program Files); made when missing, also below a profile folder with non-ASCII letters.
TEST(WebView2View, TheEnvironmentGetsAUserDataFolderTheUserOwns) {
  PWSTR known = nullptr;
  // The local application data path is allocated by the shell, copied into a wstring, and freed at
  // once with CoTaskMemFree.
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
  const std::wstring local_app_data = known;
  CoTaskMemFree(known);
  wchar_t temp[MAX_PATH];
  // GetTempPathW returns zero on failure. Its result ends in a backslash, so the profile name is
  // appended straight after it.
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // "Zoë Ωμέγα محمد" as a user's profile folder would spell it.
  const std::wstring profile = std::wstring(temp) +
                               L"Zo\u00eb \u03a9\u03bc\u03ad\u03b3\u03b1 \u0645\u062d\u0645\u062f " +
                               std::to_wstring(GetCurrentProcessId());
  struct Case {
    const char* name;
    win32::WebView2DataFolder folder;  // empty: the program's own choice
    std::wstring expected;
  };
  // The default case expects the program's fixed folder under this user's local application data.
  // The second case passes a callable that builds the same layout under a given base.
  const Case cases[] = {
      {"this user's local application data", {}, local_app_data + L"\\QIRANO AI OS\\WebView2"},
      {"a profile with non-ASCII letters", [&] { return win32::webview2_user_data_folder_in(profile + L"\\AppData"); },
       profile + L"\\AppData\\QIRANO AI OS\\WebView2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebView2Double engine;
    HostWindow host;
    // The third argument chooses the user-data folder; an empty one leaves the choice to the
    // program.
    WebView2Runtime runtime(engine.environment_function(), win32::WEBVIEW2_CREATION_BOUND, c.folder);
    auto first = runtime.create_view(host.get(), page(DESKTOP_URL));
    auto second = runtime.create_view(host.get(), island_page());
    ASSERT_TRUE(first && second);
    // Two views share a single environment, so only one user-data folder is ever asked for.
    ASSERT_EQ(engine.user_data_folders().size(), 1u) << "one environment for both views";
    ASSERT_TRUE(engine.user_data_folders().front());
    EXPECT_TRUE(*engine.user_data_folders().front() == c.expected);
    // The folder must exist as a directory after creation, so the runtime itself made it when it
    // was missing.
    const DWORD attributes = GetFileAttributesW(c.expected.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << "made";
  }
  // RemoveDirectoryW removes only empty directories, so the innermost goes first. The empty suffix
  // removes the profile folder itself.
  for (const wchar_t* folder : {L"\\AppData\\QIRANO AI OS\\WebView2", L"\\AppData\\QIRANO AI OS", L"\\AppData", L""}) {
    RemoveDirectoryW((profile + folder).c_str());
  }
}

// Right after an update the browser of the previous runtime version may still be ending: the environment is asked
// for again within the bound, and a browser that never goes leaves the cause.
TEST(WebView2View, ABusyEnvironmentIsAskedForAgainWithinTheBound) {
  const HRESULT busy = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  {
    // The first two environments fail later as busy and the third succeeds: three requests, then
    // one navigation.
    WebView2Double engine({.busy_environments = 2});
    HostWindow host;
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(engine.count("create-environment"), 3u);
    EXPECT_EQ(engine.count("navigate "), 1u);
  }
  {
    // Every environment is busy. Within the 1200 ms bound there must be at least two requests
    // before create_view gives up.
    WebView2Double engine({.busy_environments = 1000});
    HostWindow host;
    WebView2Runtime runtime(engine.environment_function(), 1200ms);
    auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
    ASSERT_FALSE(view);
    EXPECT_GE(engine.count("create-environment"), 2u);
    // The busy answer itself, or (on a machine stalled past the bound) the time-out: never anything else.
    const auto code = static_cast<HRESULT>(view.error().code);
    EXPECT_TRUE(code == busy || code == HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << view.error();
    EXPECT_EQ(engine.count("navigate "), 0u);
  }
  // Any other failure is final at once.
  WebView2Double engine({.environment = Completion::FailsLater, .failure = E_ACCESSDENIED});
  HostWindow host;
  WebView2Runtime runtime(engine.environment_function());
  ASSERT_FALSE(runtime.create_view(host.get(), page(DESKTOP_URL)));
  // Access denied is not a busy answer, so the environment is asked for only once.
  EXPECT_EQ(engine.count("create-environment"), 1u);
}

TEST(WebView2View, ViewsShareTheEnvironmentAndLeaveNothingWhenReleased) {
  WebView2Double engine;
  HostWindow desktop;
  HostWindow island;
  {
    WebView2Runtime runtime(engine.environment_function());
    auto first = runtime.create_view(desktop.get(), page(DESKTOP_URL));
    ASSERT_TRUE(first) << first.error();
    auto second = runtime.create_view(island.get(), island_page());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(engine.count("create-environment"), 1u);
    // One environment serves both views, while each view gets its own controller.
    EXPECT_EQ(engine.count("create-controller"), 2u);
    // At least five handlers per view are registered with the double; the exact number is not
    // fixed here.
    EXPECT_GE(engine.handlers_added(), 2 * 5);

    // Releasing a view closes its controller during the reset itself. The count is checked without
    // pumping.
    first.value().reset();
    EXPECT_EQ(engine.count("close"), 1u);
    second.value().reset();
    EXPECT_EQ(engine.count("close"), 2u);
    // Every handler added over both views has been removed once both views are released.
    EXPECT_EQ(engine.handlers_removed(), engine.handlers_added());
  }
  // The runtime's scope has ended here, so none of the double's objects may remain alive.
  EXPECT_EQ(engine.live_objects(), 0);
}

TEST(WebView2View, AControllerArrivingAfterTheTimeOutIsClosed) {
  WebView2Double engine({.controller = Completion::Never});
  HostWindow host;
  {
    // A 300 ms bound, so the held controller step times out quickly.
    WebView2Runtime runtime(engine.environment_function(), 300ms);
    auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
    ASSERT_FALSE(view);
    // The held controller arrives only after create_view has reported the time-out. The runtime
    // must close it rather than use it.
    engine.complete_late();
    EXPECT_TRUE(pump_until([&] { return engine.count("close") == 1; }));
    // The late controller is never used to navigate.
    EXPECT_EQ(engine.count("navigate "), 0u);
  }
  EXPECT_EQ(engine.live_objects(), 0);
}

TEST(WebView2View, OnlyARenderProcessEndIsReportedAndHowItEnded) {
  struct Case {
    const char* name;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason;
    std::optional<PageProcessEnd> reported;
  };
  const Case cases[] = {
      {"render process crashed", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
       COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, PageProcessEnd::Crashed},
      {"render process out of memory", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
       COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY, PageProcessEnd::OutOfMemory},
      {"render process unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
       COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE, std::nullopt},
      {"frame process", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
       COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, std::nullopt},
      {"gpu process", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebView2Double engine;
    HostWindow host;
    std::vector<PageProcessEnd> ends;
    WebViewSettings settings = page(DESKTOP_URL);
    settings.on_process_ended = [&](WebView&, PageProcessEnd end) { ends.push_back(end); };
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();

    // Only render-process exits are reported, mapped by reason. The unresponsive, frame and GPU
    // cases report nothing here.
    engine.fail_process(c.kind, c.reason);
    // A crash after it marks where its own report would have come, reports keeping their order.
    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                        COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
    // For example, a crash case expects two ends (Crashed, Crashed), while the GPU case expects
    // only the trailing Crashed.
    const std::size_t expected_count = c.reported ? 2 : 1;
    ASSERT_TRUE(pump_until([&] { return ends.size() >= expected_count; }));
    std::vector<PageProcessEnd> expected;
    if (c.reported) expected.push_back(*c.reported);
    expected.push_back(PageProcessEnd::Crashed);
    EXPECT_EQ(ends, expected);
  }
}

TEST(WebView2View, TheStartPageIsRetriedOnlyUntilADocumentCommits) {
  struct Case {
    const char* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    PageLoadFailure failure;
  };
  const Case cases[] = {
      {"nothing answering", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, PageLoadFailure::NotAnswering},
      {"connection reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, PageLoadFailure::NotAnswering},
      {"timed out", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, PageLoadFailure::NotAnswering},
      {"closed before an answer", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, PageLoadFailure::NotAnswering},
      {"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, PageLoadFailure::Cancelled},
      {"certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, PageLoadFailure::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebView2Double engine;
    HostWindow host;
    std::vector<PageLoadFailure> asked;
    WebViewSettings settings = page(DESKTOP_URL);
    // The callback records each failure kind it is asked about. Its returned delay sets when the
    // start page is tried again; nullopt ends the tries.
    settings.retry_start_page = [&](PageLoadFailure failure) -> std::optional<std::chrono::milliseconds> {
      asked.push_back(failure);
      return 10ms;
    };
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();

    // An error page is no committed document: the failure is still asked about, and the page loaded again.
    engine.load_content(true);
    // The failure status is mapped to a PageLoadFailure. For example, CONNECTION_ABORTED maps to
    // NotAnswering and a certificate error to Other.
    engine.complete_navigation(false, c.status);
    ASSERT_TRUE(pump_until([&] { return engine.count("navigate ") == 2; }));
    // The callback was asked exactly once, with the mapped failure, before the second navigation.
    EXPECT_EQ(asked, std::vector<PageLoadFailure>{c.failure});
    EXPECT_EQ(engine.calls()[engine.find("navigate ", engine.find("navigate ") + 1)],
              std::string("navigate ") + DESKTOP_URL);

    // Real content commits a document. From then on, failed navigations are no longer retried or
    // asked about.
    engine.load_content(false);
    engine.complete_navigation(false, c.status);
    engine.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    // Neither later failure reached the callback.
    EXPECT_EQ(asked.size(), 1u);
  }
}

// Between tries of the start page the view shows its background colour, not the runtime's error page; the error
// page comes back for everything after the first document, or once the tries end.
TEST(WebView2View, TheRuntimesErrorPageIsOffOnlyWhileTheStartPageIsTried) {
  const std::string off = "setting IsBuiltInErrorPageEnabled 0";
  const std::string on = "setting IsBuiltInErrorPageEnabled 1";
  for (const bool tries_end : {false, true}) {
    SCOPED_TRACE(tries_end ? "the tries end" : "a document commits");
    WebView2Double engine;
    HostWindow host;
    WebViewSettings settings = page(DESKTOP_URL);
    settings.retry_start_page = [&](PageLoadFailure) -> std::optional<std::chrono::milliseconds> {
      // Returning nullopt ends the tries at the first failure.
      if (tries_end) return std::nullopt;
      return 10ms;
    };
    WebView2Runtime runtime(engine.environment_function());
    auto view = runtime.create_view(host.get(), settings);
    ASSERT_TRUE(view) << view.error();
    // The built-in error page is turned off before the first navigation whenever retries are
    // possible.
    ASSERT_NE(engine.find(off), std::string::npos);
    EXPECT_LT(engine.find(off), engine.find("navigate "));
    EXPECT_EQ(engine.count(on), 0u);

    engine.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    if (tries_end) {
      // When the tries end, the error page is turned back on at once and no second navigation
      // follows.
      EXPECT_EQ(engine.count(on), 1u);
      EXPECT_EQ(engine.count("navigate "), 1u);
      continue;
    }
    ASSERT_TRUE(pump_until([&] { return engine.count("navigate ") == 2; }));
    // The error page stays off while the start page is tried again.
    EXPECT_EQ(engine.count(on), 0u);
    engine.load_content(false);
    // The first committed document turns the error page back on, exactly once.
    EXPECT_EQ(engine.count(on), 1u);
  }
  // A view whose start page is never tried again keeps the runtime's error page.
  WebView2Double engine;
  HostWindow host;
  WebView2Runtime runtime(engine.environment_function());
  auto view = runtime.create_view(host.get(), page(DESKTOP_URL));
  ASSERT_TRUE(view) << view.error();
  // Without retry_start_page the setting is never touched, matching the four-setting count in the
  // first test.
  EXPECT_EQ(engine.count("setting IsBuiltInErrorPageEnabled"), 0u);
}

// When the browser ends, both views go with it. Each reports it as a crash of its page; loading its start page again
// makes a new controller, in one new environment for both, and the scripts given meanwhile run after the bridge is
// registered and the page asked for.
TEST(WebView2View, AfterTheBrowserEndsEachViewIsMadeAgainWhenItsPageLoadsAgain) {
  // The double is outside the block so it can be checked after the runtime and views are gone.
  WebView2Double engine;
  {
    HostWindow desktop_host;
    HostWindow island_host;
    WebView2Runtime runtime(engine.environment_function());
    // Each view's identity is recorded so the order of the ends can be compared with the views'
    // addresses.
    std::vector<const WebView*> ended;
    // Each view gets its own copy of the settings, with a callback added that expects Crashed and
    // records the view.
    const auto reporting = [&](WebViewSettings settings) {
      settings.on_process_ended = [&](WebView& view, PageProcessEnd end) {
        EXPECT_EQ(end, PageProcessEnd::Crashed);
        ended.push_back(&view);
      };
      return settings;
    };
    auto desktop = runtime.create_view(desktop_host.get(), reporting(page(DESKTOP_URL)));
    auto island = runtime.create_view(island_host.get(), reporting(island_page()));
    ASSERT_TRUE(desktop && island);

    // Both views hear of the browser's end, oldest first: the desktop view, then the island view.
    engine.end_browser();
    ASSERT_TRUE(pump_until([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended, (std::vector<const WebView*>{desktop.value().get(), island.value().get()}));
    EXPECT_EQ(engine.count("close"), 2u);
    // A page that is not there takes no scripts.
    desktop.value()->evaluate_script("lost");

    // Only calls recorded after this point are searched. That separates the new registration and
    // navigations from the first ones.
    const std::size_t before = engine.calls().size();
    desktop.value()->load_start_url();
    island.value()->load_start_url();
    desktop.value()->evaluate_script("first");
    desktop.value()->evaluate_script("second");
    // Four navigations: the two first ones and the two reloads. Only "first" and "second" of the
    // scripts may run.
    ASSERT_TRUE(pump_until([&] { return engine.count("navigate ") == 4 && engine.count("execute-script ") == 2; }));
    // One new environment serves both remade views, while each view makes a second controller.
    EXPECT_EQ(engine.count("create-environment"), 2u);
    EXPECT_EQ(engine.count("create-controller"), 4u);
    const auto calls = engine.calls();
    const auto at = [&](const std::string& call) {
      // A call that is missing gives calls.size(). A missing navigation then compares equal to a
      // missing script, so the EXPECT_LTs fail.
      return std::find(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), call) - calls.begin();
    };
    const auto navigated = at(std::string("navigate ") + DESKTOP_URL);
    // The first registration completed after the browser's end precedes the desktop page's new
    // navigation.
    EXPECT_LT(at("add-script-completed"), navigated);
    EXPECT_LT(navigated, at("execute-script first"));
    EXPECT_LT(at("execute-script first"), at("execute-script second"));
    EXPECT_EQ(engine.count("execute-script lost"), 0u);
  }
  // After everything is torn down, no objects of the double remain and every handler added was
  // removed.
  EXPECT_EQ(engine.live_objects(), 0);
  EXPECT_EQ(engine.handlers_added(), engine.handlers_removed());
}

}  // namespace
}  // namespace qirano
