// An AppShell built straight from fakes, in its start-up state, for tests of the handler and the operations.
#pragma once

#include <memory>

#include "shell/app_shell.h"
#include "support/fakes/call_log.h"
#include "support/fakes/fake_backend_services.h"
#include "support/fakes/fake_event_loop.h"
#include "support/fakes/fake_tray.h"
#include "support/fakes/fake_web_view.h"
#include "support/fakes/fake_window.h"

namespace qirano::testing {

struct FakeShell {
  explicit FakeShell(bool with_tray = true);

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<FakeEventSink> sink = std::make_shared<FakeEventSink>(log);
  std::shared_ptr<FakeWindowState> desktop = std::make_shared<FakeWindowState>();
  std::shared_ptr<FakeWindowState> island = std::make_shared<FakeWindowState>();
  std::shared_ptr<FakeWebViewState> desktop_view = std::make_shared<FakeWebViewState>();
  std::shared_ptr<FakeWebViewState> island_view = std::make_shared<FakeWebViewState>();
  std::shared_ptr<FakeTrayIconState> tray;  // null without a tray icon
  FakeBackendServices backend{log};
  AppShell shell;
};

}  // namespace qirano::testing
