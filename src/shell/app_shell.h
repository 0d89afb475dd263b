// The main-thread state that the event loop handler owns for the life of the process.
#pragma once

#include <memory>

#include "platform/event_loop.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "types/island_config.h"

namespace qirano {

struct AppShell {
  LoopProxy loop_proxy;
  IslandConfig island_config;
  // Windows come before the web views so that each view is released before the window it lives in.
  std::unique_ptr<Window> desktop_window;
  std::unique_ptr<Window> island_window;
  std::unique_ptr<WebView> desktop_view;
  std::unique_ptr<WebView> island_view;
  std::unique_ptr<TrayIcon> tray;  // empty when the tray icon could not be created
  WindowId desktop_window_id = 0;
  // The shell's own record; never read back from the windows.
  bool desktop_visible = true;
  bool island_visible = false;
  bool onboarding_active = false;
};

}  // namespace qirano
