// The resize band of a frameless window: thin child windows along its edges, above the web view that fills it.
#include "platform/win32/win32_resize_band.h"

#include <cstdint>

#include "platform/win32/win32_window_class.h"

namespace qirano::win32 {

namespace {

// Window class shared by all four strips; ResizeBand::procedure handles messages for each of them.
constexpr wchar_t STRIP_CLASS[] = L"QiranoResizeBand";
constexpr BYTE STRIP_ALPHA = 1;  // not 0: a layered window of alpha 0 lets the mouse through

// Picks the system cursor for an edge code from edge_at. Opposite edges share one two-way arrow,
// and each diagonal pair shares one. HTCLIENT and any other code get the plain arrow.
const wchar_t* cursor_for(LRESULT edge) {
  switch (edge) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

// Packs a screen point as WM_NCLBUTTONDOWN expects it: x in the low 16 bits, y in the high 16.
// Each coordinate is cut to a signed 16-bit value first, so negative coordinates survive. For
// example, x = -5 becomes 0xFFFB.
LPARAM screen_lparam(POINT point) {
  const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.x));
  const auto y = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.y));
  return static_cast<LPARAM>(static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 16));
}

}  // namespace

// Registered on the first call and cached afterwards. The same string yields the same message
// number for every window.
UINT raise_overlays_message() {
  static const UINT message = RegisterWindowMessageW(L"QiranoRaiseOverlays");
  return message;
}

// If the class cannot be registered, no strips exist and update and raise do nothing. A strip
// whose creation fails stays empty and is skipped everywhere.
ResizeBand::ResizeBand(HWND window) : window_(window) {
  if (!register_window_class(STRIP_CLASS, &ResizeBand::procedure)) return;
  for (auto& strip : strips_) {
    strip.reset(CreateWindowExW(WS_EX_LAYERED | WS_EX_NOPARENTNOTIFY, STRIP_CLASS, L"", WS_CHILD | WS_CLIPSIBLINGS, 0,
                                0, 0, 0, window, nullptr, GetModuleHandleW(nullptr), nullptr));
    if (!strip) continue;
    SetWindowLongPtrW(strip.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetLayeredWindowAttributes(strip.get(), 0, STRIP_ALPHA, LWA_ALPHA);
  }
}

// Each side is tested on its own, and corners are checked first. For a window spanning 0..800 by
// 0..600 with thickness 8, the point (3, 597) is both left and bottom, so the result is
// HTBOTTOMLEFT. If GetWindowRect fails, the result is HTCLIENT, so no resize starts.
LRESULT ResizeBand::edge_at(HWND window, POINT screen, int thickness) {
  RECT outer{};
  if (!GetWindowRect(window, &outer)) return HTCLIENT;
  const bool left = screen.x < outer.left + thickness;
  const bool right = screen.x >= outer.right - thickness;
  const bool top = screen.y < outer.top + thickness;
  const bool bottom = screen.y >= outer.bottom - thickness;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

void ResizeBand::update(bool active, int thickness) {
  active_ = active;
  thickness_ = thickness;
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  const int inner = height - 2 * thickness;
  // These rectangles hold x, y, width and height, as SetWindowPos reads them, not right and
  // bottom. For an 800x600 client area and thickness 8 they are: top (0,0,800,8), bottom
  // (0,592,800,8), left (0,8,8,584) and right (792,8,8,584).
  const RECT places[4] = {{0, 0, width, thickness},
                          {0, height - thickness, width, thickness},
                          {0, thickness, thickness, inner},
                          {width - thickness, thickness, thickness, inner}};
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    if (!strips_[i]) continue;
    const RECT& place = places[i];
    // Strips are hidden when the client area leaves no room between them. For example, thickness 8
    // with a width of 16 hides them all.
    const bool shown = active && width > 2 * thickness && inner > 0;
    SetWindowPos(strips_[i].get(), HWND_TOP, place.left, place.top, place.right, place.bottom,
                 SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
}

void ResizeBand::raise() {
  if (!active_) return;
  for (auto& strip : strips_) {
    // HWND_TOP together with SWP_NOMOVE and SWP_NOSIZE only restacks the strip; its place and
    // visibility stay as update left them.
    if (strip) SetWindowPos(strip.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

LRESULT CALLBACK ResizeBand::procedure(HWND strip, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* band = reinterpret_cast<const ResizeBand*>(GetWindowLongPtrW(strip, GWLP_USERDATA));
  // The pointer is null until the constructor stores it, so messages sent during CreateWindowExW
  // get default handling.
  if (!band) return DefWindowProcW(strip, message, wparam, lparam);
  POINT cursor{};
  switch (message) {
    case WM_SETCURSOR:
      // The cursor is chosen from the window's outer rectangle, not the strip, so a corner shows a
      // diagonal arrow.
      if (LOWORD(lparam) != HTCLIENT || !GetCursorPos(&cursor)) break;
      SetCursor(LoadCursorW(nullptr, cursor_for(edge_at(band->window_, cursor, band->thickness_))));
      return TRUE;
    case WM_LBUTTONDOWN: {
      if (!GetCursorPos(&cursor)) break;
      const LRESULT edge = edge_at(band->window_, cursor, band->thickness_);
      // A press that edge_at does not place on an edge falls through to default handling.
      if (edge == HTCLIENT) break;
      // As a press on the frame itself: the system's sizing loop runs from the window's own message handling.
      ReleaseCapture();
      // Posted rather than sent, so this handler returns before the sizing loop begins.
      PostMessageW(band->window_, WM_NCLBUTTONDOWN, static_cast<WPARAM>(edge), screen_lparam(cursor));
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // Painting draws nothing; BeginPaint and EndPaint only validate the region so WM_PAINT stops
      // arriving.
      BeginPaint(strip, &paint);
      EndPaint(strip, &paint);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(strip, message, wparam, lparam);
}

}  // namespace qirano::win32
