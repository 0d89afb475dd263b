// Window port on Win32: a top-level window driven in logical pixels through its monitor's DPI.
#pragma once

#include <windows.h>

#include <cmath>
#include <memory>
#include <optional>

#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_resize_band.h"
#include "platform/window.h"
#include "types/result.h"

namespace qirano::win32 {

// The extended style of a transparent window (the island), given at creation because it cannot be added later.
// Without a redirection bitmap the window's content is only what DirectComposition gives it, here the web view's
// surfaces, composed by DWM with their own per-pixel alpha: wherever the page paints nothing (its default
// background transparent, ICoreWebView2Controller2::put_DefaultBackgroundColor with alpha 0) the desktop shows
// through. Not WS_EX_LAYERED with SetLayeredWindowAttributes: that gives the whole window one constant opacity, and
// hosts of the web view that tried it report an opaque sheet (github.com/wailsapp/wails issues 6088 and 5812,
// github.com/MicrosoftEdge/WebView2Feedback issues 355 and 1118). Hosts that ship transparent windows of a windowed
// (HWND) controller create them with this style (wails pull request 5229; tauri-apps/tauri pull request 15410,
// which also notes that it avoids a first white frame); it is a creation-time style that SetWindowLongPtr cannot
// add or remove (WebView2Feedback issue 20; microsoft/terminal issue 11561).
inline constexpr DWORD TRANSPARENT_WINDOW_STYLE = WS_EX_NOREDIRECTIONBITMAP;

// Physical pixels from logical ones: logical x scale, rounded to the nearest whole pixel.
inline int physical_pixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// The window's monitor (the nearest one) as the port reads it: GetMonitorInfoW's full rectangle and the monitor's
// effective DPI / 96, from GetDpiForMonitor when shcore.dll offers it, else from the system DPI.
std::optional<MonitorMetrics> monitor_metrics_of(HWND window);

class Win32ShellWindow final : public Window {
 public:
  static Result<std::unique_ptr<Win32ShellWindow>> create(WindowId id, std::shared_ptr<LoopQueue> queue,
                                                          const WindowAttributes& attributes);
  ~Win32ShellWindow() override;
  Win32ShellWindow(const Win32ShellWindow&) = delete;
  Win32ShellWindow& operator=(const Win32ShellWindow&) = delete;

  HWND hwnd() const { return window_.get(); }

  WindowId id() const override { return id_; }
  void show() override;
  void hide() override;
  void set_decorations(bool on) override;
  void set_resizable(bool on) override;
  void set_always_on_top(bool on) override;
  void set_minimized(bool minimized) override;
  bool is_maximized() const override;
  void set_maximized(bool maximized) override;
  bool set_ignore_cursor_events(bool ignore) override;
  void focus() override;
  bool drag() override;
  std::optional<MonitorMetrics> monitor_metrics() const override;

  // The port's own handle on this window, for the platform that made it; expires with the window.
  std::weak_ptr<Win32ShellWindow> typed_handle() const { return alive_; }

 protected:
  void apply_inner_size(LogicalSize size) override;
  void apply_outer_position(LogicalPosition position) override;
  void apply_icon(const RgbaImage& icon) override;

 private:
  // What show() brings back for a window minimised or maximised while hidden.
  enum class ShowState { Normal, Minimized, Maximized };

  Win32ShellWindow(WindowId id, std::shared_ptr<LoopQueue> queue, const WindowAttributes& attributes);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT hit_test(HWND window, LPARAM lparam) const;
  int band_thickness() const;
  void update_band();
  void limit_tracking(HWND window, MINMAXINFO& info) const;
  DWORD style() const;
  void restyle();
  double scale() const;
  // Where the window would lie when neither minimised nor maximised, in screen coordinates, changed by `change`.
  template <class Change>
  void change_normal_rect(Change change);
  bool frameless() const { return !decorations_; }

  WindowId id_;
  std::shared_ptr<LoopQueue> queue_;
  bool decorations_;
  bool resizable_;
  bool transparent_;
  std::optional<LogicalSize> min_size_;
  ShowState hidden_state_ = ShowState::Normal;
  std::optional<LONG_PTR> click_through_bits_;  // while click-through is on: the extended styles it added
  IconHandle small_icon_;
  IconHandle big_icon_;
  WindowHandle window_;               // after the icons: the window goes first, then the icons it showed
  std::unique_ptr<ResizeBand> band_;  // its strips are the window's children
  std::shared_ptr<Win32ShellWindow> alive_{this, [](Win32ShellWindow*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::win32
