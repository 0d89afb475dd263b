// Platform factory on Win32: the loop, windows, the process's DPI awareness, and the tray and hot-key kits given.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/platform.h"
#include "platform/typed_handles.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_window.h"

namespace qirano::win32 {

// The title of the boxes the program shows before or instead of its windows.
inline constexpr wchar_t PROGRAM_TITLE[] = L"QIRANO AI OS";

// Which form of DPI awareness this process declared; Unchanged when it was declared before (the manifest, an
// earlier call) or no form could be set.
enum class DpiAwareness { PerMonitorV2, PerMonitor, System, Unchanged };

// Per-monitor version 2 where Windows offers it, else per-monitor (shcore), else system-wide; each looked up at
// run time. Call before the first window exists.
DpiAwareness declare_dpi_awareness();

// Makes the web view of a window this platform made (tests put a stand-in for the engine here).
using WebViewFactory =
    std::function<Result<std::unique_ptr<WebView>>(Win32ShellWindow& window, WebViewSettings settings)>;

class Win32Platform final : public Platform {
 public:
  // Declares the DPI awareness. A kit left empty stands for one that is not there: no hot key, no tray icon.
  // Without a web-view factory, web views fail: this build has no web engine.
  Win32Platform(std::unique_ptr<HotKeyKit> hot_keys, std::unique_ptr<TrayKit> tray, WebViewFactory web_views = {});

  Result<std::unique_ptr<EventLoop>> create_event_loop() override;
  HotKeyKit& hot_keys() override { return *hot_keys_; }
  TrayKit& tray() override { return *tray_; }
  // A message box with the error icon, owned by no window (none may exist yet), brought to the foreground.
  void show_fatal_message(const std::string& text) override;

 protected:
  Result<std::unique_ptr<Window>> make_window(EventLoop& loop, const WindowAttributes& attributes) override;
  Result<std::unique_ptr<WebView>> make_web_view(Window& window, WebViewSettings settings) override;

 private:
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  std::thread::id main_thread_;
  std::unique_ptr<HotKeyKit> hot_keys_;
  std::unique_ptr<TrayKit> tray_;
  WebViewFactory web_views_;
  WindowId next_window_id_ = 1;
  TypedHandles<EventLoop, Win32EventLoop> loops_;
  TypedHandles<Window, Win32ShellWindow> windows_;
};

}  // namespace qirano::win32
