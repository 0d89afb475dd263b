// The island bar's size and position rules and the onboarding overlay's placement.
#include "ui/island_geometry.h"

#include <algorithm>
#include <cmath>

namespace qirano {
namespace {

constexpr double COLLAPSED_WIDTH = 500;
constexpr double COLLAPSED_HEIGHT = 76;
constexpr double EXPANDED_WIDTH = 720;
constexpr double EXPANDED_HEIGHT = 390;
constexpr double SIDE_MARGIN = 16;
constexpr double SIDE_MIN_TOP = 12;
constexpr double SHAPED_TOP_GAP = 10;
constexpr double SHAPED_BOTTOM_GAP = 18;
constexpr double OVERLAY_MIN_WIDTH = 800;
constexpr double OVERLAY_MIN_HEIGHT = 600;
constexpr double OVERLAY_HEIGHT_REDUCTION = 40;

// Raised to `low` first, then lowered to `high`; a NaN fails the first test and becomes `low`.
double limited_factor(double percent, double low, double high) {
  double f = percent / 100.0;
  if (!(f >= low)) f = low;
  if (f > high) f = high;
  return f;
}

}  // namespace

LogicalSize island_size(const IslandConfig& config) {
  const double base = config.expanded ? EXPANDED_WIDTH : COLLAPSED_WIDTH;
  // std::round rounds halves away from zero.
  const double width = std::round(base * limited_factor(config.width_pct, 0.7, 1.45));
  const double height =
      config.expanded ? EXPANDED_HEIGHT : std::round(COLLAPSED_HEIGHT * limited_factor(config.height_pct, 0.75, 1.4));
  return {width, height};
}

LogicalPosition island_position(const IslandConfig& config, LogicalSize size, const LogicalMonitor& monitor) {
  const bool plain_shape = config.island_shape == "classic" || config.island_shape.empty();
  const double top_gap = plain_shape ? 0 : SHAPED_TOP_GAP;
  const double bottom_gap = plain_shape ? 0 : SHAPED_BOTTOM_GAP;
  const double W = monitor.width;
  const double H = monitor.height;
  const double centred_x = std::max((W - size.width) * 0.5, 0.0);
  const double side_y = std::max((H - size.height) * 0.5, SIDE_MIN_TOP);
  LogicalPosition on_monitor{centred_x, top_gap};
  if (config.position == "bottom") on_monitor = {centred_x, std::max(H - size.height - bottom_gap, 0.0)};
  if (config.position == "right") on_monitor = {std::max(W - size.width - SIDE_MARGIN, 0.0), side_y};
  if (config.position == "left") on_monitor = {SIDE_MARGIN, side_y};
  return {monitor.left + on_monitor.x, monitor.top + on_monitor.y};
}

void apply_island_geometry(Window& island, const Window& desktop, const IslandConfig& config) {
  island.set_decorations(false);
  island.set_resizable(false);
  island.set_always_on_top(config.always_on_top);
  const LogicalSize size = island_size(config);
  island.set_inner_size(size);
  // The bar goes where the user works: on the desktop window's monitor, as the onboarding overlay does.
  const LogicalMonitor monitor = logical_monitor(desktop.monitor_metrics());
  island.set_outer_position(island_position(config, size, monitor));
}

OverlayPlacement onboarding_overlay(const LogicalMonitor& monitor) {
  return {{monitor.left, monitor.top},
          {std::max(monitor.width, OVERLAY_MIN_WIDTH),
           std::max(monitor.height - OVERLAY_HEIGHT_REDUCTION, OVERLAY_MIN_HEIGHT)}};
}

}  // namespace qirano
