// Window port on Win32: a top-level window driven in logical pixels through its monitor's DPI.
#include "platform/win32/win32_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/win32/rgba_icon.h"
#include "platform/win32/win32_window_class.h"

namespace qirano::win32 {

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"QiranoShellWindow";
constexpr int MDT_EFFECTIVE = 0;         // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI
constexpr double RESIZE_BAND_WIDTH = 6;  // logical pixels along each edge of a frameless, resizable window

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

unsigned monitor_dpi(HMONITOR monitor) {
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Windows 8.1 and later; looked up so that the program still starts where it is missing.
  static const auto get_dpi_for_monitor = []() -> GetDpiForMonitorFunction {
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) return nullptr;
    return reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (get_dpi_for_monitor && SUCCEEDED(get_dpi_for_monitor(monitor, MDT_EFFECTIVE, &dpi_x, &dpi_y)) && dpi_x > 0) {
    return dpi_x;
  }
  const HDC screen = GetDC(nullptr);
  const int system_dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return system_dpi > 0 ? static_cast<unsigned>(system_dpi) : USER_DEFAULT_SCREEN_DPI;
}

bool monitor_info(HWND window, MONITORINFO& info) {
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  info = MONITORINFO{};
  info.cbSize = sizeof info;
  return monitor && GetMonitorInfoW(monitor, &info);
}

// A point of a mouse message's LPARAM: two signed 16-bit screen coordinates.
LPARAM point_lparam(POINT point) {
  const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.x));
  const auto y = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.y));
  return static_cast<LPARAM>(static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 16));
}

POINT lparam_point(LPARAM lparam) {
  const auto bits = static_cast<std::uint32_t>(lparam);
  return POINT{static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16)};
}

// No background brush: the web view paints the whole client area.
bool register_shell_window_class(WNDPROC procedure) {
  return register_window_class(WINDOW_CLASS, procedure, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                               LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

}  // namespace

std::optional<MonitorMetrics> monitor_metrics_of(HWND window) {
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& area = info.rcMonitor;
  if (area.right <= area.left || area.bottom <= area.top) return std::nullopt;
  return MonitorMetrics{monitor_dpi(monitor) / 96.0, static_cast<double>(area.left), static_cast<double>(area.top),
                        static_cast<double>(area.right - area.left), static_cast<double>(area.bottom - area.top)};
}

Result<std::unique_ptr<Win32ShellWindow>> Win32ShellWindow::create(WindowId id, std::shared_ptr<LoopQueue> queue,
                                                                   const WindowAttributes& attributes) {
  using R = Result<std::unique_ptr<Win32ShellWindow>>;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_shell_window_class(&Win32ShellWindow::window_procedure)) {
    return R::failure(Error::native(ErrorCategory::Hresult, HRESULT_FROM_WIN32(GetLastError()), "RegisterClassExW"));
  }
  std::unique_ptr<Win32ShellWindow> window(new Win32ShellWindow(id, std::move(queue), attributes));
  DWORD extended = 0;
  if (!attributes.taskbar_button) extended |= WS_EX_TOOLWINDOW;
  if (attributes.always_on_top) extended |= WS_EX_TOPMOST;
  if (attributes.transparent) extended |= TRANSPARENT_WINDOW_STYLE;
  const HWND hwnd =
      CreateWindowExW(extended, WINDOW_CLASS, wide(attributes.title).c_str(), window->style(), CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, window.get());
  if (!hwnd) {
    return R::failure(Error::native(ErrorCategory::Hresult, HRESULT_FROM_WIN32(GetLastError()), "CreateWindowExW"));
  }
  window->window_.reset(hwnd);
  window->band_ = std::make_unique<ResizeBand>(hwnd);
  window->restyle();
  window->apply_inner_size(attributes.inner_size);
  if (attributes.icon) window->apply_icon(*attributes.icon);
  if (attributes.visible) window->show();
  return R::success(std::move(window));
}

Win32ShellWindow::Win32ShellWindow(WindowId id, std::shared_ptr<LoopQueue> queue, const WindowAttributes& attributes)
    : id_(id),
      queue_(std::move(queue)),
      decorations_(attributes.decorations),
      resizable_(attributes.resizable),
      transparent_(attributes.transparent),
      min_size_(attributes.min_inner_size) {}

Win32ShellWindow::~Win32ShellWindow() {
  alive_.reset();
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK Win32ShellWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32ShellWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(window, message, wparam, lparam);
}

namespace {

// Physical pixels between the outer and the client rectangle of a window in its present state.
RECT frame_insets(HWND window) {
  RECT outer{};
  RECT client{};
  if (IsIconic(window) || !GetWindowRect(window, &outer) || !GetClientRect(window, &client)) {
    // A minimised window has no client area to measure: the frame its style would draw.
    RECT frame{0, 0, 0, 0};
    const auto style =
        static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (style & (WS_CAPTION | WS_THICKFRAME)) AdjustWindowRectEx(&frame, style, FALSE, extended);
    return RECT{-frame.left, -frame.top, frame.right, frame.bottom};
  }
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return RECT{client.left - outer.left, client.top - outer.top, outer.right - client.right,
              outer.bottom - client.bottom};
}

}  // namespace

LRESULT Win32ShellWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == raise_overlays_message()) {
    if (band_) band_->raise();
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
      // The handler decides; a close request never destroys the window.
      queue_->push(CloseRequested{id_});
      return 0;
    case WM_NCCALCSIZE:
      // Frameless: the client area covers the whole window, while the frame styles stay for the system's
      // shadow, snapping and minimise/maximise animations.
      if (frameless()) return 0;
      break;
    case WM_NCHITTEST:
      if (frameless() && resizable_ && !IsZoomed(window)) return hit_test(window, lparam);
      break;
    case WM_SIZE: update_band(); break;
    case WM_PARENTNOTIFY:
      // A child made later (the web view's) lies above the band: put the band back on top once it exists.
      if (LOWORD(wparam) == WM_CREATE) PostMessageW(window, raise_overlays_message(), 0, 0);
      break;
    case WM_GETMINMAXINFO: limit_tracking(window, *reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
    case WM_DPICHANGED: {
      // Keep the logical size on the new monitor: the system suggests the rectangle that does.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the web view paints the client area; erasing first would only flicker
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32ShellWindow::hit_test(HWND window, LPARAM lparam) const {
  // A frameless window has no frame to grab, so a band along its edges resizes it (where no child covers it;
  // the band's strips answer above the children).
  return ResizeBand::edge_at(window, lparam_point(lparam), band_thickness());
}

int Win32ShellWindow::band_thickness() const {
  const auto metrics = monitor_metrics_of(hwnd());
  return std::max(2, physical_pixels(RESIZE_BAND_WIDTH, metrics ? metrics->scale_factor : 1.0));
}

void Win32ShellWindow::update_band() {
  const HWND window = hwnd();
  if (!band_ || !window) return;
  band_->update(frameless() && resizable_ && !IsZoomed(window) && !IsIconic(window), band_thickness());
}

void Win32ShellWindow::limit_tracking(HWND window, MINMAXINFO& info) const {
  MONITORINFO monitor{};
  if (frameless() && monitor_info(window, monitor)) {
    // Maximised, a frameless window covers its monitor's work area exactly (the taskbar stays visible), not the
    // work area grown by a frame it does not show. The position is relative to the monitor.
    info.ptMaxPosition =
        POINT{monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
    info.ptMaxSize = POINT{monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
  }
  if (min_size_) {
    const RECT insets = frame_insets(window);
    const auto metrics = monitor_metrics_of(window);
    const double factor = metrics ? metrics->scale_factor : 1.0;
    info.ptMinTrackSize.x = std::max(1, physical_pixels(min_size_->width, factor)) + insets.left + insets.right;
    info.ptMinTrackSize.y = std::max(1, physical_pixels(min_size_->height, factor)) + insets.top + insets.bottom;
  }
}

DWORD Win32ShellWindow::style() const {
  DWORD style = WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  if (frameless()) style |= WS_POPUP;
  // The frame styles bring the drop shadow, snapping and the system menu's moves. A frameless transparent
  // window (the island) has none: a shadow would outline the rectangle around what it draws.
  if (!frameless() || !transparent_) {
    style |= WS_CAPTION;
    if (resizable_) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  }
  return style;
}

void Win32ShellWindow::restyle() {
  const HWND window = hwnd();
  const auto kept = GetWindowLongPtrW(window, GWL_STYLE) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
  const bool normal = !IsIconic(window) && !IsZoomed(window);
  RECT client{};
  GetClientRect(window, &client);
  SetWindowLongPtrW(window, GWL_STYLE, kept | static_cast<LONG_PTR>(style()));
  update_band();
  // DWM draws the shadow of a frameless window only with a sliver of its frame inside the client area.
  const int margin = frameless() && !transparent_ ? 1 : 0;
  const MARGINS margins{margin, margin, margin, margin};
  DwmExtendFrameIntoClientArea(window, &margins);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  // The client area keeps its size when the frame comes or goes; the outer corner stays where it was.
  if (normal && client.right > 0 && client.bottom > 0) {
    const RECT insets = frame_insets(window);
    SetWindowPos(window, nullptr, 0, 0, client.right + insets.left + insets.right,
                 client.bottom + insets.top + insets.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
}

double Win32ShellWindow::scale() const {
  const auto metrics = monitor_metrics();
  return metrics ? metrics->scale_factor : 1.0;
}

template <class Change>
void Win32ShellWindow::change_normal_rect(Change change) {
  const HWND window = hwnd();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return;
  // The placement's rectangle is in work-area coordinates, except for tool windows.
  POINT offset{0, 0};
  MONITORINFO monitor{};
  if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) && monitor_info(window, monitor)) {
    offset = POINT{monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
  }
  RECT rect = placement.rcNormalPosition;
  OffsetRect(&rect, offset.x, offset.y);
  change(rect);
  OffsetRect(&rect, -offset.x, -offset.y);
  placement.rcNormalPosition = rect;
  if (!IsWindowVisible(window)) placement.showCmd = SW_HIDE;
  placement.flags = 0;
  SetWindowPlacement(window, &placement);
}

void Win32ShellWindow::apply_inner_size(LogicalSize size) {
  const HWND window = hwnd();
  const double factor = scale();
  const int width = std::max(1, physical_pixels(size.width, factor));
  const int height = std::max(1, physical_pixels(size.height, factor));
  const RECT insets = frame_insets(window);
  const int outer_width = width + insets.left + insets.right;
  const int outer_height = height + insets.top + insets.bottom;
  if (IsIconic(window) || IsZoomed(window)) {
    // Takes effect when the window is restored.
    change_normal_rect([&](RECT& rect) {
      rect.right = rect.left + outer_width;
      rect.bottom = rect.top + outer_height;
    });
    return;
  }
  SetWindowPos(window, nullptr, 0, 0, outer_width, outer_height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32ShellWindow::apply_outer_position(LogicalPosition position) {
  const HWND window = hwnd();
  const double factor = scale();
  const int x = physical_pixels(position.x, factor);
  const int y = physical_pixels(position.y, factor);
  if (IsIconic(window) || IsZoomed(window)) {
    change_normal_rect([&](RECT& rect) { OffsetRect(&rect, x - rect.left, y - rect.top); });
    return;
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32ShellWindow::show() {
  const HWND window = hwnd();
  if (IsWindowVisible(window)) return;
  // Shown where and as it was, without taking the focus (focus() does that on purpose).
  switch (std::exchange(hidden_state_, ShowState::Normal)) {
    case ShowState::Minimized: ShowWindow(window, SW_SHOWMINNOACTIVE); break;
    case ShowState::Maximized: ShowWindow(window, SW_SHOWMAXIMIZED); break;
    case ShowState::Normal: ShowWindow(window, SW_SHOWNA); break;
  }
}

void Win32ShellWindow::hide() { ShowWindow(hwnd(), SW_HIDE); }

void Win32ShellWindow::set_decorations(bool on) {
  decorations_ = on;
  restyle();
}

void Win32ShellWindow::set_resizable(bool on) {
  resizable_ = on;
  restyle();
}

void Win32ShellWindow::set_always_on_top(bool on) {
  SetWindowPos(hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32ShellWindow::set_minimized(bool minimized) {
  const HWND window = hwnd();
  if (!IsWindowVisible(window)) {
    // Showing would be a side effect of ShowWindow: remember it for show().
    if (minimized) {
      hidden_state_ = ShowState::Minimized;
    } else if (hidden_state_ == ShowState::Minimized) {
      hidden_state_ = ShowState::Normal;
    }
    return;
  }
  if (minimized) {
    ShowWindow(window, SW_MINIMIZE);
  } else if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
  }
}

bool Win32ShellWindow::is_maximized() const {
  return IsZoomed(hwnd()) || (!IsWindowVisible(hwnd()) && hidden_state_ == ShowState::Maximized);
}

void Win32ShellWindow::set_maximized(bool maximized) {
  const HWND window = hwnd();
  if (!IsWindowVisible(window)) {
    if (maximized) {
      hidden_state_ = ShowState::Maximized;
    } else if (hidden_state_ == ShowState::Maximized) {
      hidden_state_ = ShowState::Normal;
    }
    return;
  }
  if (maximized) {
    ShowWindow(window, SW_MAXIMIZE);
  } else if (IsZoomed(window)) {
    ShowWindow(window, SW_RESTORE);
  }
}

bool Win32ShellWindow::set_ignore_cursor_events(bool ignore) {
  const HWND window = hwnd();
  if (ignore == click_through_bits_.has_value()) return true;
  const LONG_PTR current = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // Mouse input passes through a window to whatever lies beneath only when it is both layered and transparent
  // (learn.microsoft.com, "Layered Windows": hit testing of a layered window with WS_EX_TRANSPARENT).
  const LONG_PTR added = ignore ? (WS_EX_TRANSPARENT | WS_EX_LAYERED) & ~current : *click_through_bits_;
  // Off: only what click-through added goes, so the window is exactly as it was (a style changed meanwhile for
  // another reason, such as always-on-top, stays changed).
  const LONG_PTR after = ignore ? current | added : current & ~added;
  SetLastError(ERROR_SUCCESS);
  if (after != current && SetWindowLongPtrW(window, GWL_EXSTYLE, after) == 0 && GetLastError() != ERROR_SUCCESS) {
    return false;
  }
  if (!ignore) {
    click_through_bits_.reset();
    return true;
  }
  click_through_bits_ = added;
  // A window drawn through its redirection bitmap shows nothing once layered until its layered attributes are
  // set; a constant alpha of 255 keeps such a (solid) window exactly as it looked. A transparent window has no
  // redirection bitmap: DWM composes it from the web view's own surfaces with their per-pixel alpha, and
  // attributes would turn it into one opaque sheet (see TRANSPARENT_WINDOW_STYLE), so it gets none.
  if ((added & WS_EX_LAYERED) && !(current & WS_EX_NOREDIRECTIONBITMAP)) {
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  }
  return true;
}

void Win32ShellWindow::focus() {
  const HWND window = hwnd();
  if (!IsWindowVisible(window) || IsIconic(window) || GetForegroundWindow() == window) return;
  if (SetForegroundWindow(window)) return;
  // Windows hands the foreground only to a process that has just had input: a left Alt press and release.
  const auto scan = static_cast<WORD>(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC));
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_LMENU;
    input.ki.wScan = scan;
    input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
  }
  inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
  SetForegroundWindow(window);
}

bool Win32ShellWindow::drag() {
  const HWND window = hwnd();
  POINT cursor{};
  if (!IsWindowVisible(window) || !GetCursorPos(&cursor) || !ReleaseCapture()) return false;
  // Posted, not sent: the system's move loop then runs from the message loop, not inside the caller.
  return PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, point_lparam(cursor)) != FALSE;
}

void Win32ShellWindow::apply_icon(const RgbaImage& icon) {
  IconHandle small_icon = make_rgba_icon(icon);
  IconHandle big_icon = make_rgba_icon(icon);
  if (!small_icon || !big_icon) return;
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon.get()));
  // The window no longer shows the previous icons: destroyed here.
  small_icon_ = std::move(small_icon);
  big_icon_ = std::move(big_icon);
}

std::optional<MonitorMetrics> Win32ShellWindow::monitor_metrics() const { return monitor_metrics_of(hwnd()); }

}  // namespace qirano::win32
