// The windowing side of a platform: event loop, windows, web views, tray and hot key (main thread only).
#pragma once

#include <memory>

#include "platform/event_loop.h"
#include "platform/hot_key.h"
#include "platform/result.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace qirano {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Result<std::unique_ptr<EventLoop>> create_event_loop() = 0;
  virtual HotKeyKit& hot_keys() = 0;
  // Close requests of the window are delivered through `loop`.
  virtual Result<std::unique_ptr<Window>> create_window(EventLoop& loop, const WindowAttributes& attributes) = 0;
  virtual TrayKit& tray() = 0;
  // The web view fills the window's client area and follows its size.
  virtual Result<std::unique_ptr<WebView>> create_web_view(Window& window, WebViewSettings settings) = 0;
};

}  // namespace qirano
