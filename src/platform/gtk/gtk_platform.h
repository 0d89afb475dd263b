// Platform factory on GTK 3 / WebKitGTK 4.1 / X11: the loop, windows, web views, tray and hot key.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/x11_hot_key.h"
#include "platform/platform.h"
#include "platform/typed_handles.h"

namespace qirano::gtk {

class GtkPlatform final : public Platform {
 public:
  // Opens the X11 display; a failure is reported by create_event_loop.
  GtkPlatform();

  Result<std::unique_ptr<EventLoop>> create_event_loop() override;
  HotKeyKit& hot_keys() override { return hot_keys_; }
  TrayKit& tray() override { return tray_; }
  // A modal GTK error dialog with a Close button, run in a loop of its own; nothing without a display.
  void show_fatal_message(const std::string& text) override;

 protected:
  Result<std::unique_ptr<Window>> make_window(EventLoop& loop, const WindowAttributes& attributes) override;
  Result<std::unique_ptr<WebView>> make_web_view(Window& window, WebViewSettings settings) override;

 private:
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  std::thread::id main_thread_;
  bool display_open_ = false;
  X11HotKeyKit hot_keys_;
  AppIndicatorTrayKit tray_;
  WindowId next_window_id_ = 1;
  TypedHandles<EventLoop, GtkEventLoop> loops_;
  TypedHandles<Window, GtkShellWindow> windows_;
  TypedHandles<WebView, GtkShellWebView> views_;
};

}  // namespace qirano::gtk
