// The Win32 window port under Wine, driven by real X11 input: click-through, focus and drag.
#include <gtest/gtest.h>

#include "win32_test_support.h"
#include "win32_window_fixture.h"

namespace qirano {
namespace {

using testing::pump_until;
using testing::run_linux;

// A plain window of the test's own that records the clicks it gets.
struct ClickTarget {
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) ++clicks;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  static inline int clicks = 0;
};

WNDPROC shell_procedure = nullptr;
int island_clicks = 0;
LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) ++island_clicks;
  return CallWindowProcW(shell_procedure, window, message, wparam, lparam);
}

TEST_F(Win32WindowTest, ClickThroughLetsARealClickReachTheWindowBeneathAndKeepsOtherStyles) {
  WNDCLASSEXW target_class{};
  target_class.cbSize = sizeof target_class;
  target_class.lpfnWndProc = &ClickTarget::procedure;
  target_class.hInstance = GetModuleHandleW(nullptr);
  target_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  target_class.lpszClassName = L"QiranoClickTarget";
  RegisterClassExW(&target_class);
  const HWND beneath = CreateWindowExW(0, L"QiranoClickTarget", L"qirano beneath", WS_POPUP | WS_VISIBLE, 100, 100, 600,
                                       400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(beneath);
  auto window = make(island("qirano click-through"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  window->set_decorations(false);
  window->set_outer_position({200, 200});
  window->show();
  shell_procedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&counting_procedure)));
  const LONG_PTR before = extended_style(hwnd);

  const auto click = [] { return run_linux("xdotool mousemove 300 230 click 1"); };
  ASSERT_TRUE(click());
  ASSERT_TRUE(pump_until([] { return island_clicks == 1; })) << "the island takes clicks while solid";
  EXPECT_EQ(ClickTarget::clicks, 0);

  ASSERT_TRUE(window->set_ignore_cursor_events(true));
  EXPECT_EQ(extended_style(hwnd), before | WS_EX_TRANSPARENT | WS_EX_LAYERED);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  ASSERT_TRUE(click());
  ASSERT_TRUE(pump_until([] { return ClickTarget::clicks == 1; })) << "the click passes through to the window beneath";
  EXPECT_EQ(island_clicks, 1);

  ASSERT_TRUE(window->set_ignore_cursor_events(false));
  // The island was layered before click-through and stays so.
  EXPECT_EQ(extended_style(hwnd), before);
  ASSERT_TRUE(click());
  ASSERT_TRUE(pump_until([] { return island_clicks == 2; }));
  EXPECT_EQ(ClickTarget::clicks, 1);
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(shell_procedure));
  DestroyWindow(beneath);
}

TEST_F(Win32WindowTest, FocusBringsAVisibleWindowToTheForegroundAndLeavesOthersAlone) {
  auto first = make(desktop("qirano focus one"));
  auto second = make(desktop("qirano focus two"));
  ASSERT_TRUE(first && second);
  first->focus();
  EXPECT_EQ(GetForegroundWindow(), first->hwnd());
  second->focus();
  EXPECT_EQ(GetForegroundWindow(), second->hwnd());
  // Neither a hidden nor a minimised window takes the foreground. (Which window has it then is Wine's choice: a
  // late focus notice from the X server can hand it to another window of this program.)
  first->hide();
  first->focus();
  EXPECT_NE(GetForegroundWindow(), first->hwnd());
  first->show();
  first->set_minimized(true);
  first->focus();
  EXPECT_NE(GetForegroundWindow(), first->hwnd());
}

WNDPROC drag_shell_procedure = nullptr;
int drag_presses = 0;
bool move_ended = false;
LRESULT CALLBACK drag_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) ++drag_presses;
  // The system's move loop has started: the pointer moves on and the button is let go.
  if (message == WM_ENTERSIZEMOVE) testing::start_linux("xdotool mousemove_relative 100 50 mouseup 1");
  if (message == WM_EXITSIZEMOVE) move_ended = true;
  return CallWindowProcW(drag_shell_procedure, window, message, wparam, lparam);
}

TEST_F(Win32WindowTest, DragMovesTheWindowWithTheHeldPointer) {
  auto window = make(desktop("qirano drag"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  window->set_decorations(false);
  window->set_inner_size({800, 600});
  window->set_outer_position({280, 110});
  window->hide();
  EXPECT_FALSE(window->drag()) << "a hidden window cannot be dragged";
  window->show();
  window->focus();
  drag_shell_procedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&drag_procedure)));
  // The page sees the button go down and asks for a drag, as the bridge does.
  ASSERT_TRUE(run_linux("xdotool mousemove 400 200 mousedown 1"));
  ASSERT_TRUE(pump_until([] { return drag_presses == 1; }));
  ASSERT_TRUE(window->drag());
  ASSERT_TRUE(pump_until([] { return move_ended; }));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(drag_shell_procedure));
  EXPECT_EQ(rect_text(window_rect(hwnd)), "380,160 800x600");
  EXPECT_EQ(x11_rect_text("qirano drag"), "380,160 800x600");
}

}  // namespace
}  // namespace qirano
