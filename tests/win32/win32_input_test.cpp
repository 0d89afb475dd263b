// The Win32 window port under Wine, driven by real X11 input: click-through, focus and drag.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
  EXPECT_EQ(extended_style(hwnd), before);
  ASSERT_TRUE(click());
  ASSERT_TRUE(pump_until([] { return island_clicks == 2; }));
  EXPECT_EQ(ClickTarget::clicks, 1);
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(shell_procedure));
  DestroyWindow(beneath);
}

// The activations this thread makes while the record lives, each with the foreground window of that moment: a
// hook on the messages sent to this thread's windows, where WM_ACTIVATE tells a window it has become the active one.
class ActivationRecord {
 public:
  struct Activation {
    HWND window;
    HWND foreground;
    bool operator==(const Activation&) const = default;
  };

  ActivationRecord()
      : hook_(SetWindowsHookExW(WH_CALLWNDPROC, &ActivationRecord::hook, nullptr, GetCurrentThreadId())) {}
  ~ActivationRecord() {
    if (hook_) UnhookWindowsHookEx(hook_);
    seen_.clear();
  }
  ActivationRecord(const ActivationRecord&) = delete;
  ActivationRecord& operator=(const ActivationRecord&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // What was recorded since the last call.
  std::vector<Activation> take() { return std::exchange(seen_, {}); }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && sent->message == WM_ACTIVATE && LOWORD(sent->wParam) != WA_INACTIVE)
      seen_.push_back({sent->hwnd, GetForegroundWindow()});
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }
  static inline std::vector<Activation> seen_;
  HHOOK hook_;
};

void PrintTo(const ActivationRecord::Activation& activation, std::ostream* out) {
  *out << "{window " << activation.window << ", foreground " << activation.foreground << "}";
}

TEST_F(Win32WindowTest, FocusBringsAVisibleWindowToTheForegroundAndLeavesOthersAlone) {
  auto first = make(desktop("qirano focus one"));
  auto second = make(desktop("qirano focus two"));
  ASSERT_TRUE(first && second);
  // The foreground belongs to the whole display: any program of the session may take it at any moment, so a read
  // of it after focus() returns is a race with them. What focus() did is read instead from the activation it
  // caused, with the foreground of that moment, and from this thread's active window, which only this thread
  // changes (and this one pumps no messages meanwhile).
  ActivationRecord activations;
  ASSERT_TRUE(activations.hooked());
  using Activations = std::vector<ActivationRecord::Activation>;
  first->focus();
  EXPECT_EQ(activations.take(), (Activations{{first->hwnd(), first->hwnd()}}));
  EXPECT_EQ(GetActiveWindow(), first->hwnd());
  second->focus();
  EXPECT_EQ(activations.take(), (Activations{{second->hwnd(), second->hwnd()}}));
  EXPECT_EQ(GetActiveWindow(), second->hwnd());
  // Neither a hidden nor a minimised window is activated, shown or restored.
  first->hide();
  activations.take();
  first->focus();
  EXPECT_EQ(activations.take(), Activations{});
  EXPECT_FALSE(IsWindowVisible(first->hwnd()));
  first->show();
  first->set_minimized(true);
  activations.take();
  first->focus();
  EXPECT_EQ(activations.take(), Activations{});
  EXPECT_TRUE(IsIconic(first->hwnd()));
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

// The stand-in for the web view's child window: it covers the client area, as the real one does, and takes the
// presses that reach it.
struct CoveringChild {
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) ++presses;
    if (message == WM_APP) settled = true;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  static inline int presses = 0;
  static inline bool settled = false;
};

WNDPROC resize_shell_procedure = nullptr;
int sizing_loops = 0;
bool sizing_ended = false;
std::string release_move;
LRESULT CALLBACK resize_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The system's sizing loop has started: the pointer moves on and the button is let go.
  if (message == WM_ENTERSIZEMOVE) {
    ++sizing_loops;
    testing::start_linux("xdotool mousemove_relative " + release_move + " mouseup 1");
  }
  if (message == WM_EXITSIZEMOVE) sizing_ended = true;
  return CallWindowProcW(resize_shell_procedure, window, message, wparam, lparam);
}

int visible_band_strips(HWND window) {
  int visible = 0;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM count) {
        wchar_t name[64] = L"";
        GetClassNameW(child, name, 64);
        if (std::wstring(name) == L"QiranoResizeBand" && IsWindowVisible(child)) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&visible));
  return visible;
}

// A real press and drag on the edge of the frameless desktop window, whose client area a child window covers
// (as the web view's does): the right edge and the bottom-right corner resize it; a press 20 px inside reaches
// the child and resizes nothing.
TEST_F(Win32WindowTest, TheEdgesOfAFramelessWindowCoveredByAChildResizeIt) {
  WNDCLASSEXW child_class{};
  child_class.cbSize = sizeof child_class;
  child_class.lpfnWndProc = &CoveringChild::procedure;
  child_class.hInstance = GetModuleHandleW(nullptr);
  child_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  child_class.lpszClassName = L"QiranoCoveringChild";
  RegisterClassExW(&child_class);
  struct Case {
    const char* name;
    int x_from_right;   // where the press is, from the window's right and bottom edges
    int y_from_bottom;  // (negative: from the top)
    const char* move;
    const char* size_after;
  };
  const Case cases[] = {
      {"right edge", 2, -300, "80 40", "200,150 880x600"},
      {"bottom-right corner", 2, 2, "80 60", "200,150 880x660"},
      {"20 px inside the right edge", 20, -300, "80 40", "200,150 800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = std::string("qirano resize ") + c.name;
    auto window = make(desktop(title));
    ASSERT_TRUE(window);
    const HWND hwnd = window->hwnd();
    window->set_decorations(false);
    window->set_resizable(true);
    window->set_inner_size({800, 600});
    window->set_outer_position({200, 150});
    window->focus();
    const HWND child = CreateWindowExW(0, L"QiranoCoveringChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, hwnd,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(child);
    // Whatever the child's arrival set in motion is done once this, posted after it, arrives.
    CoveringChild::settled = false;
    PostMessageW(child, WM_APP, 0, 0);
    ASSERT_TRUE(pump_until([] { return CoveringChild::settled; }));
    CoveringChild::presses = 0;
    sizing_loops = 0;
    sizing_ended = false;
    release_move = c.move;
    resize_shell_procedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&resize_procedure)));

    const RECT outer = window_rect(hwnd);
    const int x = outer.right - c.x_from_right;
    const int y = c.y_from_bottom < 0 ? outer.top - c.y_from_bottom : outer.bottom - c.y_from_bottom;
    ASSERT_TRUE(run_linux("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
    const bool edge = std::string(c.size_after) != "200,150 800x600";
    if (edge) {
      EXPECT_TRUE(pump_until([] { return sizing_ended; })) << "no resize started";
      EXPECT_EQ(CoveringChild::presses, 0);
    } else {
      EXPECT_TRUE(pump_until([] { return CoveringChild::presses == 1; }));
      ASSERT_TRUE(run_linux("xdotool mouseup 1"));
      EXPECT_EQ(sizing_loops, 0);
    }
    if (!sizing_ended) run_linux("xdotool mouseup 1");
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(resize_shell_procedure));
    EXPECT_EQ(rect_text(window_rect(hwnd)), c.size_after);
    EXPECT_EQ(x11_rect_text(title), c.size_after);
    DestroyWindow(child);
  }
}

// The band is there only where the frame's would be: frameless, resizable, neither maximised nor minimised.
TEST_F(Win32WindowTest, TheResizeBandIsGoneWhileMaximisedFixedInSizeOrFramed) {
  auto window = make(desktop("qirano band states"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  EXPECT_EQ(visible_band_strips(hwnd), 0) << "framed: the frame resizes it";
  window->set_decorations(false);
  window->set_resizable(true);
  EXPECT_EQ(visible_band_strips(hwnd), 4);
  window->set_maximized(true);
  EXPECT_EQ(visible_band_strips(hwnd), 0);
  window->set_maximized(false);
  EXPECT_EQ(visible_band_strips(hwnd), 4);
  window->set_resizable(false);
  EXPECT_EQ(visible_band_strips(hwnd), 0);
  auto bar = make(island("qirano band island"));
  ASSERT_TRUE(bar);
  bar->set_decorations(false);
  bar->show();
  EXPECT_EQ(visible_band_strips(bar->hwnd()), 0);
}

}  // namespace
}  // namespace qirano
