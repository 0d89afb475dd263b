// The windowing side of a platform: event loop, windows, web views, tray and hot key (main thread only).
#pragma once

#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/hot_key.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "types/result.h"

namespace qirano {

// The public creations check their input once, here; a port implements the protected hooks. A port finds its
// own loop and windows again from the references passed back to it without casting them (it keeps typed
// handles of what it made) and fails cleanly for objects it did not make.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Result<std::unique_ptr<EventLoop>> create_event_loop() = 0;
  virtual HotKeyKit& hot_keys() = 0;
  // Close requests of the window are delivered through `loop`, which this platform made. The attributes reach
  // the port checked (checked_window_attributes).
  Result<std::unique_ptr<Window>> create_window(EventLoop& loop, const WindowAttributes& attributes);
  virtual TrayKit& tray() = 0;
  // The web view fills `window`, which this platform made, and follows its size (contract in web_view.h).
  // Settings with a fault (web_view_settings_fault) fail here, before the port is asked.
  Result<std::unique_ptr<WebView>> create_web_view(Window& window, WebViewSettings settings);
  // A fatal start-up message, shown to the user as the program's error box (title "QIRANO AI OS", one button)
  // and returned from once they have closed it. Main thread. Where the platform has no display to show it on
  // (Linux before its display is open) nothing is shown and the call returns at once: standard error, written
  // by the caller, is then all there is.
  virtual void show_fatal_message(const std::string& text) = 0;

 protected:
  virtual Result<std::unique_ptr<Window>> make_window(EventLoop& loop, const WindowAttributes& attributes) = 0;
  virtual Result<std::unique_ptr<WebView>> make_web_view(Window& window, WebViewSettings settings) = 0;
};

}  // namespace qirano
