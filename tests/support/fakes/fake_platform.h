// A platform of fakes: every creation can be made to fail, and what it made stays inspectable afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fakes/call_log.h"
#include "support/fakes/fake_event_loop.h"
#include "support/fakes/fake_hot_key.h"
#include "support/fakes/fake_tray.h"
#include "support/fakes/fake_web_view.h"
#include "support/fakes/fake_window.h"

namespace qirano::testing {

struct FakePlatformFailures {
  bool event_loop = false;
  bool desktop_window = false;  // the first window created
  bool island_window = false;   // the second
  bool desktop_view = false;    // the web view in the first window
  bool island_view = false;     // the web view in the second
};

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(std::shared_ptr<CallLog> log = std::make_shared<CallLog>());
  ~FakePlatform() override;

  Result<std::unique_ptr<EventLoop>> create_event_loop() override;
  HotKeyKit& hot_keys() override { return hot_key_kit; }
  TrayKit& tray() override { return tray_kit; }
  // Logged as "platform.show_fatal_message(<text>)" and kept.
  void show_fatal_message(const std::string& text) override;

  // The window or web view made under this name ("desktop"/"island", "desktop_view"/"island_view"); null if none.
  FakeWindowState* window(const std::string& name);
  FakeWebViewState* web_view(const std::string& name);

  std::shared_ptr<CallLog> log;
  FakePlatformFailures fail;
  // Monitors the two windows will report.
  std::optional<MonitorMetrics> desktop_monitor = MonitorMetrics{1.0, 0, 0, 1920, 1080};
  std::optional<MonitorMetrics> island_monitor = MonitorMetrics{1.0, 0, 0, 1920, 1080};
  std::shared_ptr<FakeEventSink> sink;
  FakeEventLoop* loop = nullptr;  // valid while the loop made by create_event_loop lives
  FakeHotKeyKit hot_key_kit;
  FakeTrayKit tray_kit;
  std::vector<std::shared_ptr<FakeWindowState>> windows;
  std::vector<std::shared_ptr<FakeWebViewState>> web_views;
  std::chrono::milliseconds idle_limit{5000};
  int loop_runs = 0;
  bool loop_stalled = false;
  std::vector<ControlFlow> loop_controls;
  std::vector<std::string> fatal_messages;

 protected:
  Result<std::unique_ptr<Window>> make_window(EventLoop& loop, const WindowAttributes& attributes) override;
  Result<std::unique_ptr<WebView>> make_web_view(Window& window, WebViewSettings settings) override;
};

}  // namespace qirano::testing
