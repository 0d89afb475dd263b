// Platform factory on GTK 3 / WebKitGTK 4.1 / X11: the loop, windows, web views, tray and hot key.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/x11_hot_key.h"
#include "platform/platform.h"

namespace qirano::gtk {

// What the platform made, found again from the interface reference the core passes back; an object this
// platform did not make, or one already destroyed, is not found.
template <class Interface, class Typed>
class TypedHandles {
 public:
  void add(const Interface& object, std::weak_ptr<Typed> typed) { entries_[&object] = std::move(typed); }
  std::shared_ptr<Typed> find(const Interface& object) {
    auto found = entries_.find(&object);
    if (found == entries_.end()) return nullptr;
    auto typed = found->second.lock();
    if (!typed) entries_.erase(found);
    return typed;
  }

 private:
  std::map<const Interface*, std::weak_ptr<Typed>> entries_;
};

class GtkPlatform final : public Platform {
 public:
  // Opens the X11 display; a failure is reported by create_event_loop.
  GtkPlatform();

  Result<std::unique_ptr<EventLoop>> create_event_loop() override;
  HotKeyKit& hot_keys() override { return hot_keys_; }
  TrayKit& tray() override { return tray_; }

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
