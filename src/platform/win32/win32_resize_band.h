// The resize band of a frameless window: thin child windows along its edges, above the web view that fills it.
#pragma once

#include <windows.h>

#include <array>

#include "platform/win32/win32_handles.h"

namespace qirano::win32 {

// Windows asks the deepest child under the cursor what it is over, so once a web view's child window covers the
// client area the frame's own WM_NCHITTEST band is never reached (github.com/MicrosoftEdge/WebView2Feedback issue
// 599). Four strips, children of the window kept above its other children, take that part: a press on one starts
// the system's resize of the window by that edge or corner, as its frame would. Nearly invisible (layered child
// windows, alpha 1 of 255: Windows 8 and later), so whatever lies beneath shows.
class ResizeBand {
 public:
  explicit ResizeBand(HWND window);
  ResizeBand(const ResizeBand&) = delete;
  ResizeBand& operator=(const ResizeBand&) = delete;

  // Lays the strips along the window's edges, `thickness` physical pixels wide, and shows them; or hides them
  // (a maximised or fixed-size window, or one with a frame of its own).
  void update(bool active, int thickness);
  // Back above the window's other children (one that was just made lies on top).
  void raise();

  // The edge or corner code (HTLEFT ... HTBOTTOMRIGHT) of a screen point within `thickness` of the window's
  // outer edges; HTCLIENT elsewhere.
  static LRESULT edge_at(HWND window, POINT screen, int thickness);

 private:
  static LRESULT CALLBACK procedure(HWND strip, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_;
  bool active_ = false;
  int thickness_ = 0;
  std::array<WindowHandle, 4> strips_;  // top, bottom, left, right
};

// Sent by a port that has put a child into a shell window (the web view) so that the band comes back on top.
UINT raise_overlays_message();

}  // namespace qirano::win32
