// The island bar's size and position rules and the onboarding overlay's placement.
#include "ui/island_geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/fakes/fake_window.h"

namespace qirano {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeWindow;
using testing::FakeWindowState;

// Scale 1 and a 1920x1080 area at the origin. Most rows use it so their numbers can be checked by
// hand: the default bar is centred at x = (1920 - 500) / 2 = 710.
const MonitorMetrics FULL_HD{1.0, 0, 0, 1920, 1080};

// Starts from a default IslandConfig and applies one captureless lambda to it, so each row names
// only the fields it changes. A null pointer returns the defaults untouched.
IslandConfig config_with(void (*change)(IslandConfig&)) {
  IslandConfig c;
  if (change) change(c);
  return c;
}

// One table row: the monitor the desktop window reports (nullopt when it cannot be read), and the
// inner size and outer position the island must end up with.
struct GeometryCase {
  const char* name;
  IslandConfig config;
  std::optional<MonitorMetrics> monitor;
  LogicalSize size;
  LogicalPosition position;
};

// Positions count from the desktop monitor's logical origin. Top centre is the default; bottom is
// height - 76 (1004). Bottom is 18 higher for any shape but the default or the empty string, and
// top is 10 lower for one. Left and right sit 16 from the edge, centred vertically ((1080 - 76) /
// 2 = 502). Position and shape strings match exactly, so "Bottom" and "Classic" are not the
// default spellings. A bar that would start before the origin is moved to it: 1044 wide on 1024
// gives x = 0.
TEST(IslandGeometry, SizeAndPositionFollowTheConfiguration) {
  // Width is 500 (720 expanded) times width_pct, kept within 350..725 (504..1044 expanded). Height
  // is 76 times height_pct within 57..106, and is fixed at 390 while expanded. Sizes round to the
  // nearest pixel with halves up: 87.5% of 500 = 437.5 gives 438 and x = (1920 - 438) / 2 = 741,
  // and 120% of 76 = 91.2 gives 91. Origins and sizes are divided by the scale: 1920 at scale 2
  // gives origin 960, so x = 960 + 710 = 1670.
  const GeometryCase cases[] = {
      {"defaults", {}, FULL_HD, {500, 76}, {710, 0}},
      {"expanded", config_with([](IslandConfig& c) { c.expanded = true; }), FULL_HD, {720, 390}, {600, 0}},
      {"bottom, classic", config_with([](IslandConfig& c) { c.position = "bottom"; }), FULL_HD, {500, 76}, {710, 1004}},
      {"bottom, other shape",
       config_with([](IslandConfig& c) { c.position = "bottom", c.island_shape = "pill"; }),
       FULL_HD,
       {500, 76},
       {710, 986}},
      {"bottom, empty shape",
       config_with([](IslandConfig& c) { c.position = "bottom", c.island_shape = ""; }),
       FULL_HD,
       {500, 76},
       {710, 1004}},
      {"right", config_with([](IslandConfig& c) { c.position = "right"; }), FULL_HD, {500, 76}, {1404, 502}},
      {"left", config_with([](IslandConfig& c) { c.position = "left"; }), FULL_HD, {500, 76}, {16, 502}},
      {"top centre, other shape",
       config_with([](IslandConfig& c) { c.island_shape = "Classic"; }),
       FULL_HD,
       {500, 76},
       {710, 10}},
      {"'Bottom' is not recognised",
       config_with([](IslandConfig& c) { c.position = "Bottom"; }),
       FULL_HD,
       {500, 76},
       {710, 0}},
      {"width 10%", config_with([](IslandConfig& c) { c.width_pct = 10; }), FULL_HD, {350, 76}, {785, 0}},
      {"width 200%", config_with([](IslandConfig& c) { c.width_pct = 200; }), FULL_HD, {725, 76}, {597.5, 0}},
      {"width 10%, expanded",
       config_with([](IslandConfig& c) { c.width_pct = 10, c.expanded = true; }),
       FULL_HD,
       {504, 390},
       {708, 0}},
      {"width 200%, expanded",
       config_with([](IslandConfig& c) { c.width_pct = 200, c.expanded = true; }),
       FULL_HD,
       {1044, 390},
       {438, 0}},
      {"width 87.5%: 437.5 rounds up",
       config_with([](IslandConfig& c) { c.width_pct = 87.5; }),
       FULL_HD,
       {438, 76},
       {741, 0}},
      {"height 50%", config_with([](IslandConfig& c) { c.height_pct = 50; }), FULL_HD, {500, 57}, {710, 0}},
      {"height 120%", config_with([](IslandConfig& c) { c.height_pct = 120; }), FULL_HD, {500, 91}, {710, 0}},
      {"height 130%", config_with([](IslandConfig& c) { c.height_pct = 130; }), FULL_HD, {500, 99}, {710, 0}},
      {"height 200%", config_with([](IslandConfig& c) { c.height_pct = 200; }), FULL_HD, {500, 106}, {710, 0}},
      {"height 87.5%: 66.5 rounds up",
       config_with([](IslandConfig& c) { c.height_pct = 87.5; }),
       FULL_HD,
       {500, 67},
       {710, 0}},
      {"height ignored while expanded",
       config_with([](IslandConfig& c) { c.height_pct = 50, c.expanded = true; }),
       FULL_HD,
       {720, 390},
       {600, 0}},
      {"negative percentages take the lower limits",
       config_with([](IslandConfig& c) { c.width_pct = -300, c.height_pct = -1; }),
       FULL_HD,
       {350, 57},
       {785, 0}},
      {"expanded bar wider than the monitor",
       config_with([](IslandConfig& c) { c.width_pct = 200, c.expanded = true; }),
       MonitorMetrics{1.0, 0, 0, 1024, 768},
       {1044, 390},
       {0, 0}},
      {"right on a narrow monitor",
       config_with([](IslandConfig& c) { c.position = "right"; }),
       MonitorMetrics{1.0, 0, 0, 400, 80},
       {500, 76},
       {0, 12}},
      {"bottom on a short monitor",
       config_with([](IslandConfig& c) { c.position = "bottom", c.island_shape = "x"; }),
       MonitorMetrics{1.0, 0, 0, 1920, 50},
       {500, 76},
       {710, 0}},
      {"scale 1.5", {}, MonitorMetrics{1.5, 0, 0, 2560, 1440}, {500, 76}, {(2560 / 1.5 - 500) * 0.5, 0}},
      // Placed on the desktop window's monitor, counted from its origin.
      {"monitor right of the primary", {}, MonitorMetrics{1.0, 1920, 0, 1920, 1080}, {500, 76}, {2630, 0}},
      {"monitor left of the primary", {}, MonitorMetrics{1.0, -1280, 0, 1280, 1024}, {500, 76}, {-890, 0}},
      {"monitor above the primary", {}, MonitorMetrics{1.0, 0, -1080, 1920, 1080}, {500, 76}, {710, -1080}},
      {"right, on a monitor left of the primary",
       config_with([](IslandConfig& c) { c.position = "right"; }),
       MonitorMetrics{1.0, -1280, 0, 1280, 1024},
       {500, 76},
       {-516, 474}},
      {"bottom, on a monitor above the primary",
       config_with([](IslandConfig& c) { c.position = "bottom"; }),
       MonitorMetrics{1.0, 0, -1080, 1920, 1080},
       {500, 76},
       {710, -76}},
      {"scale 2, right of a scale 1 primary", {}, MonitorMetrics{2.0, 1920, 0, 3840, 2160}, {500, 76}, {1670, 0}},
      {"unreadable monitor", {}, std::nullopt, {500, 76}, {710, 0}},
  };
  // Each row gets fresh windows and a fresh log, so no state from one row carries into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<CallLog>();
    auto desktop_state = std::make_shared<FakeWindowState>();
    desktop_state->name = "desktop";
    desktop_state->monitor = c.monitor;
    auto state = std::make_shared<FakeWindowState>();
    state->name = "island";
    // A far-off monitor on the island itself, so geometry taken from the island's own monitor
    // would show up as a wrong position.
    state->monitor = MonitorMetrics{1.0, 5000, 5000, 640, 480};  // never the reference
    FakeWindow desktop(desktop_state, log);
    FakeWindow island(state, log);
    // Only the island's recorded size and position are checked here; the call order is covered by
    // the next test.
    apply_island_geometry(island, desktop, c.config);
    EXPECT_EQ(state->inner_size, c.size);
    // ASSERT, not EXPECT, because the position is dereferenced next. An unset position means
    // set_outer_position was never called.
    ASSERT_TRUE(state->position);
    // Compared as doubles because positions can be fractional, such as 597.5 or the scale 1.5
    // centre.
    EXPECT_DOUBLE_EQ(state->position->x, c.position.x);
    EXPECT_DOUBLE_EQ(state->position->y, c.position.y);
  }
}

// Style calls come first, then the size, and only then is the desktop's monitor read for the
// position. The table shows the island's size never depends on the monitor, so it can be set
// before the read.
TEST(IslandGeometry, UndecoratesAndSizesThenPlacesOnTheDesktopsMonitor) {
  auto log = std::make_shared<CallLog>();
  auto desktop_state = std::make_shared<FakeWindowState>();
  desktop_state->name = "desktop";
  auto state = std::make_shared<FakeWindowState>();
  state->name = "island";
  FakeWindow desktop(desktop_state, log);
  FakeWindow island(state, log);
  IslandConfig config;
  // Set to false so the log proves the call passes the configured value on.
  config.always_on_top = false;
  apply_island_geometry(island, desktop, config);
  EXPECT_THAT(log->entries(), ElementsAre("island.set_decorations(false)", "island.set_resizable(false)",
                                          "island.set_always_on_top(false)", "island.set_inner_size(500,76)",
                                          "desktop.monitor_metrics()", "island.set_outer_position(710,0)"));
}

// The overlay takes the logical width and the logical height less 40, raised to at least 800 by
// 600, at the logical origin. So 1080 gives 1040, 600 would give 560 and becomes 600, and 640x480
// becomes 800x600. At scale 2 the origin (3840, 400) becomes (1920, 200).
TEST(OnboardingOverlay, CoversTheMonitorFromItsOrigin) {
  const struct {
    const char* name;
    MonitorMetrics monitor;
    OverlayPlacement expected;
  } cases[] = {
      {"1920x1080", {1.0, 0, 0, 1920, 1080}, {{0, 0}, {1920, 1040}}},
      {"1366x768", {1.0, 0, 0, 1366, 768}, {{0, 0}, {1366, 728}}},
      {"1024x600: minimum height", {1.0, 0, 0, 1024, 600}, {{0, 0}, {1024, 600}}},
      {"640x480: larger than the monitor", {1.0, 0, 0, 640, 480}, {{0, 0}, {800, 600}}},
      {"origin (1920,0) used", {1.0, 1920, 0, 1920, 1080}, {{1920, 0}, {1920, 1040}}},
      {"monitor left of the primary", {1.0, -1280, 0, 1280, 1024}, {{-1280, 0}, {1280, 984}}},
      {"monitor above the primary", {1.0, 0, -1080, 1920, 1080}, {{0, -1080}, {1920, 1040}}},
      {"scale 2 with origin", {2.0, 3840, 400, 3840, 2160}, {{1920, 200}, {1920, 1040}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // logical_monitor first divides the origin and size by the scale, so onboarding_overlay sees
    // only logical values.
    EXPECT_EQ(onboarding_overlay(logical_monitor(c.monitor)), c.expected);
  }
}

}  // namespace
}  // namespace qirano
