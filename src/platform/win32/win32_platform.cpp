// Platform factory on Win32: the loop, windows, the process's DPI awareness, and the tray and hot-key kits given.
#include "platform/win32/win32_platform.h"

#include <utility>

#include "platform/win32/win32_text.h"

namespace qirano::win32 {

namespace {

// Resolves a system function by name at run time; a null module, such as a failed LoadLibraryW,
// yields null, so each caller's if-statement simply skips that API.
template <class Function>
Function system_function(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Stands for a hot-key kit that is not there: the keys are never registered.
class AbsentHotKeyKit final : public HotKeyKit {
 public:
  // Always false, so callers see the key as unavailable and nothing is ever registered.
  bool register_alt_shift_m() override { return false; }
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices() override { return notices_; }

 private:
  // The queue exists so that notices() never returns null, but nothing ever pushes into it.
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices_ = std::make_shared<BlockingQueue<HotKeyNotice>>();
};

// Stands for a tray that is not there: items are kept, an icon cannot be made.
class AbsentTrayKit final : public TrayKit {
 public:
  // Ids count up from one per kit: the first call returns "item-1", the second "item-2".
  std::string create_menu_item(const std::string&) override { return "item-" + std::to_string(++items_); }
  bool append_menu_item(const std::string&) override { return false; }
  std::shared_ptr<BlockingQueue<std::string>> menu_events() override { return events_; }

 protected:
  // Always fails, so any attempt to show a tray icon reports an error instead of crashing.
  Result<std::unique_ptr<TrayIcon>> make_tray_icon(const std::string&, const RgbaImage&) override {
    return Result<std::unique_ptr<TrayIcon>>::failure("no notification area in this build");
  }

 private:
  unsigned items_ = 0;
  std::shared_ptr<BlockingQueue<std::string>> events_ = std::make_shared<BlockingQueue<std::string>>();
};

}  // namespace

// Tries the three APIs from newest to oldest, and the first that succeeds wins. Access denied
// means the awareness was already fixed, so it stops there rather than falling through to an older
// API.
DpiAwareness declare_dpi_awareness() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // Windows 10 1703 and later.
  if (const auto set_context = system_function<BOOL(WINAPI*)(HANDLE)>(user32, "SetProcessDpiAwarenessContext")) {
    const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));  // DPI_AWARENESS_CONTEXT_...V2
    if (set_context(per_monitor_v2)) return DpiAwareness::PerMonitorV2;
    if (GetLastError() == ERROR_ACCESS_DENIED) return DpiAwareness::Unchanged;  // declared before
  }
  // Windows 8.1 and later.
  if (const auto set_awareness =
          system_function<HRESULT(WINAPI*)(int)>(LoadLibraryW(L"shcore.dll"), "SetProcessDpiAwareness")) {
    const HRESULT result = set_awareness(2);  // PROCESS_PER_MONITOR_DPI_AWARE
    if (SUCCEEDED(result)) return DpiAwareness::PerMonitor;
    if (result == E_ACCESSDENIED) return DpiAwareness::Unchanged;
  }
  // Last resort; if it is missing or fails, the result is Unchanged.
  if (const auto set_aware = system_function<BOOL(WINAPI*)()>(user32, "SetProcessDPIAware")) {
    if (set_aware()) return DpiAwareness::System;
  }
  return DpiAwareness::Unchanged;
}

// The constructing thread becomes the main thread for every later on_main_thread() check. Null
// kits are replaced with absent ones, so hot_keys() and tray() always have an object to
// dereference.
Win32Platform::Win32Platform(std::unique_ptr<HotKeyKit> hot_keys, std::unique_ptr<TrayKit> tray,
                             WebViewFactory web_views)
    : main_thread_(std::this_thread::get_id()),
      hot_keys_(hot_keys ? std::move(hot_keys) : std::make_unique<AbsentHotKeyKit>()),
      tray_(tray ? std::move(tray) : std::make_unique<AbsentTrayKit>()),
      web_views_(std::move(web_views)) {
  // The result is discarded; it still runs before any window can exist.
  declare_dpi_awareness();
}

void Win32Platform::show_fatal_message(const std::string& text) {
  // A program started from Explorer has no standard error: without this box it would simply vanish.
  MessageBoxW(nullptr, to_wide(text).c_str(), PROGRAM_TITLE, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

Result<std::unique_ptr<EventLoop>> Win32Platform::create_event_loop() {
  using R = Result<std::unique_ptr<EventLoop>>;
  // The loop owns a message window, so it belongs to the thread that will pump it.
  if (!on_main_thread()) return R::failure("the event loop must be created on the main thread");
  auto loop = Win32EventLoop::create();
  // GetLastError is read right after the failed create, before any other call can overwrite it.
  if (!loop)
    return R::failure(Error::native(ErrorCategory::Hresult, HRESULT_FROM_WIN32(GetLastError()),
                                    "cannot make the event loop's message window"));
  // Registered so that make_window can map the generic EventLoop back to its Win32EventLoop.
  loops_.add(*loop, loop->typed_handle());
  return R::success(std::move(loop));
}

Result<std::unique_ptr<Window>> Win32Platform::make_window(EventLoop& loop, const WindowAttributes& attributes) {
  using R = Result<std::unique_ptr<Window>>;
  // Ownership is checked before the thread, so a foreign loop is reported as such on any thread.
  const auto win32_loop = loops_.find(loop);
  if (!win32_loop) return R::failure("the event loop was not made by this platform");
  if (!on_main_thread()) return R::failure("windows are made on the main thread");
  auto window = Win32ShellWindow::create(next_window_id_, win32_loop->queue(), attributes);
  if (!window) return R::failure(window.error());
  // The id advances only on success: if window 2 fails, the next attempt is still 2.
  ++next_window_id_;
  // Registered so that make_web_view can find the Win32ShellWindow behind a Window.
  windows_.add(*window.value(), window.value()->typed_handle());
  return R::success(std::move(window).value());
}

Result<std::unique_ptr<WebView>> Win32Platform::make_web_view(Window& window, WebViewSettings settings) {
  using R = Result<std::unique_ptr<WebView>>;
  const auto win32_window = windows_.find(window);
  if (!win32_window) return R::failure("the window was not made by this platform");
  if (!on_main_thread()) return R::failure("web views are made on the main thread");
  // An empty factory means no engine, so the call fails instead of invoking an empty
  // std::function.
  if (!web_views_) return R::failure("no web engine in this build");
  return web_views_(*win32_window, std::move(settings));
}

}  // namespace qirano::win32
