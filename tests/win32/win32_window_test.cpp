// The Win32 window port under Wine: states, sizes and positions read back through Win32 and X11, monitor metrics,
// click-through styles, icons, and sizes and positions at 144 DPI in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_window.h"
#include "win32_test_support.h"
#include "win32_window_fixture.h"

namespace qirano {
namespace {

using testing::x11_window_info;
using win32::Win32EventLoop;
using win32::Win32ShellWindow;

TEST(Win32Geometry, LogicalToPhysicalPixelsRoundsToTheNearest) {
  struct Case {
    double logical;
    double scale;
    int physical;
  };
  for (const Case& c : std::vector<Case>{{1360, 1.0, 1360},
                                         {1360, 1.5, 2040},
                                         {173.33, 1.5, 260},
                                         {100.5, 1.5, 151},
                                         {-16, 1.25, -20},
                                         {76, 1.75, 133},
                                         {0.4, 1.0, 0}}) {
    EXPECT_EQ(win32::physical_pixels(c.logical, c.scale), c.physical) << c.logical << " x " << c.scale;
  }
}

TEST_F(Win32WindowTest, MonitorMetricsAreTheVirtualDisplayAtScaleOne) {
  auto window = make(desktop("qirano metrics"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->monitor_metrics(), (MonitorMetrics{1.0, 0, 0, 1920, 1080}));
}

TEST_F(Win32WindowTest, DesktopLosesItsFrameButKeepsShadowStylesClientSizeAndPlacement) {
  auto window = make(desktop("qirano desktop"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(extended_style(hwnd) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(client_size(hwnd).cx, 1360);
  EXPECT_EQ(client_size(hwnd).cy, 860);
  const RECT framed = window_rect(hwnd);
  EXPECT_GT(framed.bottom - framed.top, 860) << "a decorated window has a title bar";

  window->set_decorations(false);
  window->set_resizable(true);
  window->set_inner_size({1360, 860});
  window->set_outer_position({280, 110});
  // Frameless, yet still a captioned, thick-framed window: the system's shadow and snapping stay.
  EXPECT_EQ(style(hwnd) & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);
  EXPECT_EQ(rect_text(window_rect(hwnd)), "280,110 1360x860");
  EXPECT_EQ(client_size(hwnd).cx, 1360);
  EXPECT_EQ(client_size(hwnd).cy, 860);
  EXPECT_EQ(x11_rect_text("qirano desktop"), "280,110 1360x860");

  // The minimum inner size holds for every resize, and fractions round to the nearest pixel.
  window->set_inner_size({100, 100});
  EXPECT_EQ(client_size(hwnd).cx, 480);
  EXPECT_EQ(client_size(hwnd).cy, 540);
  window->set_inner_size({1000.4, 700.6});
  window->set_outer_position({16.5, -0.4});
  EXPECT_EQ(rect_text(window_rect(hwnd)), "17,0 1000x701");
  // Nonsense is dropped, not applied.
  window->set_inner_size({std::nan(""), 5});
  EXPECT_EQ(rect_text(window_rect(hwnd)), "17,0 1000x701");
}

TEST_F(Win32WindowTest, IslandIsAHiddenTopmostSeeThroughToolWindowWithoutFrameOrShadow) {
  auto window = make(island("qirano island"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  const LONG_PTR extended = extended_style(hwnd);
  EXPECT_TRUE(extended & WS_EX_TOOLWINDOW) << "no taskbar button";
  EXPECT_FALSE(extended & WS_EX_APPWINDOW);
  EXPECT_TRUE(extended & WS_EX_TOPMOST);
  // See-through by per-pixel alpha: no redirection bitmap, and never one constant opacity for the whole window.
  EXPECT_TRUE(extended & WS_EX_NOREDIRECTIONBITMAP);
  EXPECT_FALSE(extended & WS_EX_LAYERED);
  EXPECT_FALSE(GetLayeredWindowAttributes(hwnd, nullptr, nullptr, nullptr));

  window->set_decorations(false);
  EXPECT_EQ(style(hwnd) & (WS_CAPTION | WS_THICKFRAME), 0) << "no frame styles: no shadow";
  window->set_inner_size({500, 76});
  window->set_outer_position({710, 24});
  EXPECT_EQ(rect_text(window_rect(hwnd)), "710,24 500x76");
  window->show();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  auto info = x11_window_info("qirano island");
  EXPECT_EQ(info["Map State"], "IsViewable");
  EXPECT_EQ(x11_rect_text("qirano island"), "710,24 500x76");

  window->set_always_on_top(false);
  EXPECT_FALSE(extended_style(hwnd) & WS_EX_TOPMOST);
  window->set_always_on_top(true);
  EXPECT_TRUE(extended_style(hwnd) & WS_EX_TOPMOST);
  window->hide();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(x11_window_info("qirano island")["Map State"], "IsUnMapped");
}

TEST_F(Win32WindowTest, MinimiseRestoreAndMaximiseToTheWorkArea) {
  auto window = make(desktop("qirano states"));
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  window->set_decorations(false);
  window->set_outer_position({280, 110});
  const RECT normal = window_rect(hwnd);

  window->set_minimized(true);
  EXPECT_TRUE(IsIconic(hwnd));
  window->set_minimized(false);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_EQ(rect_text(window_rect(hwnd)), rect_text(normal));

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor));
  window->set_maximized(true);
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(window->is_maximized());
  // Exactly the work area: no frame hanging over the monitor's edges, the client area all of it.
  EXPECT_EQ(rect_text(window_rect(hwnd)), rect_text(monitor.rcWork));
  EXPECT_EQ(client_size(hwnd).cx, monitor.rcWork.right - monitor.rcWork.left);
  // A size asked for while maximised is the one the window comes back with.
  window->set_inner_size({800, 600});
  window->set_maximized(false);
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_FALSE(window->is_maximized());
  EXPECT_EQ(rect_text(window_rect(hwnd)), "280,110 800x600");
  EXPECT_EQ(x11_rect_text("qirano states"), "280,110 800x600");

  // Asked while hidden, a state waits for show() instead of showing the window.
  window->hide();
  window->set_maximized(true);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(window->is_maximized());
  window->show();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(Win32WindowTest, ClickThroughKeepsEachWindowsLookAndOffLeavesItExactlyAsItWas) {
  struct Case {
    const char* name;
    bool island;
    bool constant_alpha;  // a solid window drawn through its bitmap needs attributes once layered, or vanishes
  };
  for (const Case& c : {Case{"solid", false, true}, Case{"see-through island", true, false}}) {
    SCOPED_TRACE(c.name);
    auto window = make(c.island ? island("qirano island click-through") : desktop("qirano solid click-through"));
    ASSERT_TRUE(window);
    const HWND hwnd = window->hwnd();
    const LONG_PTR before = extended_style(hwnd);
    ASSERT_FALSE(before & (WS_EX_LAYERED | WS_EX_TRANSPARENT));
    ASSERT_TRUE(window->set_ignore_cursor_events(true));
    EXPECT_EQ(extended_style(hwnd), before | WS_EX_TRANSPARENT | WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    const bool attributes = GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags);
    EXPECT_EQ(attributes, c.constant_alpha) << "the island keeps its per-pixel alpha: no constant opacity";
    if (attributes) {
      EXPECT_EQ(alpha, 255);
    }
    ASSERT_TRUE(window->set_ignore_cursor_events(true));
    EXPECT_EQ(extended_style(hwnd), before | WS_EX_TRANSPARENT | WS_EX_LAYERED);
    // A style changed for its own sake while click-through is on stays changed; click-through's own go.
    window->set_always_on_top(!(before & WS_EX_TOPMOST));
    ASSERT_TRUE(window->set_ignore_cursor_events(false));
    EXPECT_EQ(extended_style(hwnd), before ^ WS_EX_TOPMOST);
    window->set_always_on_top((before & WS_EX_TOPMOST) != 0);
    EXPECT_EQ(extended_style(hwnd), before);
    EXPECT_FALSE(GetLayeredWindowAttributes(hwnd, nullptr, nullptr, nullptr));
  }
}

std::vector<std::uint8_t> pixels(std::uint8_t shade, std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {shade, 0, 255, 128});
  return bytes;
}

bool icon_alive(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

TEST_F(Win32WindowTest, IconsGoToBothSlotsAndReplacedOnesAreDestroyed) {
  // Hidden: a shown window also sends every icon to the X server, which only costs time here.
  auto attributes = desktop("qirano icons");
  attributes.visible = false;
  auto window = make(attributes);
  ASSERT_TRUE(window);
  const HWND hwnd = window->hwnd();
  const auto icon_in = [&](WPARAM slot) { return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, slot, 0)); };
  window->set_icon(RgbaImage{32, 32, pixels(0, 32 * 32)});
  ASSERT_TRUE(icon_in(ICON_SMALL) && icon_in(ICON_BIG));
  EXPECT_NE(icon_in(ICON_SMALL), icon_in(ICON_BIG));
  const DWORD gdi_before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user_before = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 1000; ++i) {
    const HICON old_small = icon_in(ICON_SMALL);
    const HICON old_big = icon_in(ICON_BIG);
    window->set_icon(RgbaImage{32, 32, pixels(static_cast<std::uint8_t>(i), 32 * 32)});
    ASSERT_NE(icon_in(ICON_SMALL), old_small);
    ASSERT_NE(icon_in(ICON_BIG), old_big);
    ASSERT_FALSE(icon_alive(old_small)) << "change " << i;
    ASSERT_FALSE(icon_alive(old_big)) << "change " << i;
  }
  // Wine's counters stay at zero; on Windows they show any handle left behind.
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi_before + 4);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user_before + 4);
  // A malformed image changes nothing.
  const HICON kept = icon_in(ICON_SMALL);
  window->set_icon(RgbaImage{32, 32, pixels(0, 3)});
  EXPECT_EQ(icon_in(ICON_SMALL), kept);
}

// The scaled-display cases run in a child process started with LogPixels at 144 (scale 1.5): Wine reads the
// system DPI when a process starts.
TEST(Win32ScaledDisplay, ChildAt144Dpi) {
  if (child_dpi() != 0) GTEST_SKIP() << "already the child";
  HKEY desktop_key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &desktop_key, nullptr),
            ERROR_SUCCESS);
  DWORD previous = 0;
  DWORD size = sizeof previous;
  const bool had_value = RegQueryValueExW(desktop_key, L"LogPixels", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(&previous), &size) == ERROR_SUCCESS;
  const DWORD scaled = 144;
  RegSetValueExW(desktop_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&scaled), sizeof scaled);
  SetEnvironmentVariableW(L"QIRANO_TEST_DPI", L"144");
  std::wstring line = L"\"" + testing::own_path() + L"\" --gtest_filter=Win32ScaledDisplayChild.*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(L"QIRANO_TEST_DPI", nullptr);
  DWORD exit_code = 1;
  if (started) {
    // The child's own tests bound its time; this only keeps a hung child from hanging the program.
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (had_value) {
    RegSetValueExW(desktop_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous), sizeof previous);
  } else {
    RegDeleteValueW(desktop_key, L"LogPixels");
  }
  RegCloseKey(desktop_key);
  ASSERT_TRUE(started);
  EXPECT_EQ(exit_code, 0u) << "the scaled-display child failed; its output is above";
}

TEST(Win32ScaledDisplayChild, LogicalPixelsBecomePhysicalThroughTheMonitorScale) {
  if (child_dpi() == 0) GTEST_SKIP() << "runs only in the child";
  auto loop = Win32EventLoop::create();
  ASSERT_TRUE(loop);
  WindowAttributes attributes;
  attributes.title = "qirano scaled";
  attributes.inner_size = {500, 76};
  attributes.min_inner_size = LogicalSize{480, 40};
  auto made = Win32ShellWindow::create(1, loop->queue(), attributes);
  ASSERT_TRUE(made);
  auto& window = *made.value();
  const HWND hwnd = window.hwnd();
  // The monitor in physical pixels and its scale; logically 1280 x 720.
  EXPECT_EQ(window.monitor_metrics(), (MonitorMetrics{1.5, 0, 0, 1920, 1080}));
  EXPECT_EQ(client_size(hwnd).cx, 750);
  EXPECT_EQ(client_size(hwnd).cy, 114);
  window.set_decorations(false);
  window.set_inner_size({1000, 600.5});
  window.set_outer_position({100.5, 50});
  EXPECT_EQ(rect_text(window_rect(hwnd)), "151,75 1500x901");
  EXPECT_EQ(x11_rect_text("qirano scaled"), "151,75 1500x901");
  // The minimum is logical too.
  window.set_inner_size({10, 10});
  EXPECT_EQ(client_size(hwnd).cx, 720);
  EXPECT_EQ(client_size(hwnd).cy, 60);
}

}  // namespace
}  // namespace qirano
