// Desktop placement on its monitor, the monitor fallback, and the two windows' creation attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fakes/fake_window.h"
#include "ui/window_creation.h"

namespace qirano {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeWindow;
using testing::FakeWindowState;

// A monitor as reported (scale, origin, physical size), and the desktop window's expected logical
// size and position.
struct PlacementCase {
  const char* name;
  MonitorMetrics monitor;
  LogicalSize size;
  LogicalPosition position;
};

// Each axis keeps its 1360x860 design size when it fits and is then centred. Otherwise it shrinks
// to the monitor less 16 on each side and sits 16 from the origin. Height never goes below 540. So
// 1366x768 gives 1334x736 at (16, 16), and on 640x480 the 448 left for height is raised to 540.
TEST(DesktopPlacement, FitsTheMonitorWithinItsLimits) {
  const PlacementCase cases[] = {
      {"1920x1080 at 100%", {1.0, 0, 0, 1920, 1080}, {1360, 860}, {280, 110}},
      {"2560x1440 at 150%", {1.5, 0, 0, 2560, 1440}, {1360, 860}, {(2560 / 1.5 - 1360) * 0.5, 50}},
      {"1366x768", {1.0, 0, 0, 1366, 768}, {1334, 736}, {16, 16}},
      {"640x480: minimum height wins", {1.0, 0, 0, 640, 480}, {608, 540}, {16, 16}},
      // Counted from the monitor's origin, so the window stays on the monitor it is on.
      {"monitor right of the primary", {1.0, 1920, 0, 1920, 1080}, {1360, 860}, {2200, 110}},
      {"monitor left of the primary", {1.0, -1280, 0, 1280, 1024}, {1248, 860}, {-1264, 82}},
      {"monitor above the primary", {1.0, 0, -1080, 1920, 1080}, {1360, 860}, {280, -970}},
      {"150% monitor right of the primary",
       {1.5, 2560, 300, 2560, 1440},
       {1360, 860},
       {2560 / 1.5 + (2560 / 1.5 - 1360) * 0.5, 300 / 1.5 + 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopPlacement p = desktop_placement(logical_monitor(c.monitor));
    EXPECT_EQ(p.size, c.size);
    EXPECT_DOUBLE_EQ(p.position.x, c.position.x);
    EXPECT_DOUBLE_EQ(p.position.y, c.position.y);
  }
}

// Unlike the island, the desktop window's monitor is read before sizing because its size depends
// on the monitor. Show and focus come only after it is placed. 173.333 is (2560 / 1.5 - 1360) / 2
// as the log prints it.
TEST(DesktopPlacement, UndecoratesSizesPlacesThenShowsAndFocuses) {
  auto log = std::make_shared<CallLog>();
  auto state = std::make_shared<FakeWindowState>();
  state->name = "desktop";
  state->monitor = MonitorMetrics{1.5, 0, 0, 2560, 1440};
  FakeWindow window(state, log);
  place_desktop_window(window);
  EXPECT_THAT(log->entries(),
              ElementsAre("desktop.set_decorations(false)", "desktop.set_resizable(true)", "desktop.monitor_metrics()",
                          "desktop.set_inner_size(1360,860)", "desktop.set_outer_position(173.333,50)",
                          "desktop.show()", "desktop.focus()"));
}

// A scale of zero, below zero or NaN counts as 1. A size that is zero, negative or not finite
// after dividing by the scale gives FALLBACK_MONITOR: 1920 / 1e-320 overflows to infinity. A
// non-finite origin alone becomes (0, 0) and keeps the size.
TEST(LogicalMonitor, UnreadableOrNonsenseMetricsNeverReachAWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::optional<MonitorMetrics> metrics;
    LogicalMonitor expected;
  } cases[] = {
      {"readable", MonitorMetrics{2.0, 3840, 0, 2560, 1440}, {1920, 0, 1280, 720}},
      {"unreadable", std::nullopt, FALLBACK_MONITOR},
      {"scale 0 counts as 1", MonitorMetrics{0.0, 0, 0, 1366, 768}, {0, 0, 1366, 768}},
      {"negative scale counts as 1", MonitorMetrics{-2.0, 0, 0, 1366, 768}, {0, 0, 1366, 768}},
      {"NaN scale counts as 1", MonitorMetrics{nan, 0, 0, 1366, 768}, {0, 0, 1366, 768}},
      {"zero size", MonitorMetrics{1.0, 0, 0, 0, 0}, FALLBACK_MONITOR},
      {"negative height", MonitorMetrics{1.0, 0, 0, 1920, -1080}, FALLBACK_MONITOR},
      {"infinite width", MonitorMetrics{1.0, 0, 0, inf, 1080}, FALLBACK_MONITOR},
      {"tiny scale overflows", MonitorMetrics{1e-320, 0, 0, 1920, 1080}, FALLBACK_MONITOR},
      {"non-finite origin", MonitorMetrics{1.0, nan, inf, 800, 600}, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logical_monitor(c.metrics), c.expected);
  }
}

// The fallback places the window as a 1920x1080 monitor at the origin would: (1920 - 1360) / 2 =
// 280 and (1080 - 860) / 2 = 110.
TEST(DesktopPlacement, FallbackMonitorGivesTheDesignSize) {
  const DesktopPlacement p = desktop_placement(logical_monitor(std::nullopt));
  EXPECT_EQ(p.size, (LogicalSize{1360, 860}));
  EXPECT_EQ(p.position, (LogicalPosition{280, 110}));
}

// The island is created hidden, transparent, always on top and without a taskbar button. It starts
// decorated; apply_island_geometry turns decorations off later.
TEST(WindowAttributes, DesktopAndIslandAsDesigned) {
  const WindowAttributes d = desktop_window_attributes();
  EXPECT_EQ(d.title, "QIRANO AI OS");
  EXPECT_EQ(d.inner_size, (LogicalSize{1360, 860}));
  EXPECT_EQ(d.min_inner_size, (LogicalSize{480, 540}));
  EXPECT_TRUE(d.visible && d.decorations && d.resizable && d.taskbar_button);
  EXPECT_FALSE(d.transparent || d.always_on_top);
  // ASSERT because the icon is dereferenced next.
  ASSERT_TRUE(d.icon);
  EXPECT_EQ(d.icon->width, 64u);

  const WindowAttributes i = island_window_attributes();
  EXPECT_EQ(i.title, "QIRANO AI OS \xE2\x80\x94 \xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9");
  EXPECT_EQ(i.inner_size, (LogicalSize{500, 76}));
  EXPECT_FALSE(i.min_inner_size);
  EXPECT_FALSE(i.visible || i.resizable || i.taskbar_button);
  EXPECT_TRUE(i.decorations && i.transparent && i.always_on_top);
  ASSERT_TRUE(i.icon);
  EXPECT_EQ(i.icon->width, 64u);
}

}  // namespace
}  // namespace qirano
