/*
 * Builds the fakes a FakePlatform hands out and keeps what they became. Windows get names and ids
 * from creation order: the first is "desktop" with id 101 and every later one "island" with id
 * 102. A web view belongs to the desktop when its window's id is 101. Each creation logs first and
 * only then checks its switch in fail, so a refused creation still shows in the log; the loop
 * copies its results back to the platform after run.
 */
#include "support/fakes/fake_platform.h"

namespace qirano::testing {
namespace {

// Reports what the loop saw back to the platform once it is gone.
class ReportingLoop : public FakeEventLoop {
 public:
  // The idle limit is copied once, here, so a test must set platform.idle_limit before
  // create_event_loop.
  ReportingLoop(FakePlatform& platform) : FakeEventLoop(platform.sink, platform.log), platform_(platform) {
    idle_limit = platform.idle_limit;
  }
  int run(Handler handler) override {
    ++platform_.loop_runs;
    const int code = FakeEventLoop::run(std::move(handler));
    platform_.loop_stalled = stalled;
    platform_.loop_controls = controls;
    return code;
  }
  // Clearing the pointer on destruction keeps platform.loop from pointing at a dead loop.
  ~ReportingLoop() override { platform_.loop = nullptr; }

 private:
  FakePlatform& platform_;
};

}  // namespace

FakePlatform::FakePlatform(std::shared_ptr<CallLog> shared_log)
    : log(std::move(shared_log)), sink(std::make_shared<FakeEventSink>(log)), hot_key_kit(log), tray_kit(log) {}

FakePlatform::~FakePlatform() {
  // Lets forwarding threads that still wait on the kits' queues finish.
  hot_key_kit.queue->close();
  tray_kit.queue->close();
}

void FakePlatform::show_fatal_message(const std::string& text) {
  log->add("platform.show_fatal_message(" + text + ")");
  fatal_messages.push_back(text);
}

Result<std::unique_ptr<EventLoop>> FakePlatform::create_event_loop() {
  log->add("platform.create_event_loop()");
  if (fail.event_loop) return Result<std::unique_ptr<EventLoop>>::failure("no display");
  auto made = std::make_unique<ReportingLoop>(*this);
  loop = made.get();
  return Result<std::unique_ptr<EventLoop>>::success(std::move(made));
}

Result<std::unique_ptr<Window>> FakePlatform::make_window(EventLoop&, const WindowAttributes& attributes) {
  // A third window would also be "island" with id 102, and window("island") would then find the
  // first one.
  const bool first = windows.empty();
  const std::string name = first ? "desktop" : "island";
  log->add("platform.create_window(" + name + ")");
  if (first ? fail.desktop_window : fail.island_window)
    return Result<std::unique_ptr<Window>>::failure("window refused");
  auto state = std::make_shared<FakeWindowState>();
  state->name = name;
  state->id = first ? 101 : 102;
  state->attributes = attributes;
  state->monitor = first ? desktop_monitor : island_monitor;
  windows.push_back(state);
  return Result<std::unique_ptr<Window>>::success(std::make_unique<FakeWindow>(state, log));
}

Result<std::unique_ptr<WebView>> FakePlatform::make_web_view(Window& window, WebViewSettings settings) {
  const bool desktop = window.id() == 101;
  const std::string name = desktop ? "desktop_view" : "island_view";
  log->add("platform.create_web_view(" + name + ")");
  if (desktop ? fail.desktop_view : fail.island_view)
    return Result<std::unique_ptr<WebView>>::failure("engine missing");
  std::string shares;
  for (const auto& other : web_views)
    if (settings.share_process_with && other->view == settings.share_process_with) shares = other->name;
  auto state = std::make_shared<FakeWebViewState>();
  state->name = name;
  state->settings = std::move(settings);
  state->shares_process_with = shares;
  web_views.push_back(state);
  auto view = std::make_unique<FakeWebView>(state, log);
  // The pointer is stored after the view exists, so a later make_web_view can match it against
  // share_process_with.
  state->view = view.get();
  return Result<std::unique_ptr<WebView>>::success(std::move(view));
}

FakeWindowState* FakePlatform::window(const std::string& name) {
  for (auto& w : windows)
    if (w->name == name) return w.get();
  return nullptr;
}

FakeWebViewState* FakePlatform::web_view(const std::string& name) {
  for (auto& v : web_views)
    if (v->name == name) return v.get();
  return nullptr;
}

}  // namespace qirano::testing
