#include "ui/island_geometry.h"

#include <algorithm>
#include <cmath>

#include "bridge/page_scripts.h"
#include "ui/window_operations.h"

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
  if (config.position == "bottom") return {centred_x, std::max(H - size.height - bottom_gap, 0.0)};
  if (config.position == "right") return {std::max(W - size.width - SIDE_MARGIN, 0.0), side_y};
  if (config.position == "left") return {SIDE_MARGIN, side_y};
  return {centred_x, top_gap};
}

void apply_island_geometry(Window& island, const IslandConfig& config) {
  island.set_decorations(false);
  island.set_resizable(false);
  island.set_always_on_top(config.always_on_top);
  const LogicalSize size = island_size(config);
  island.set_inner_size(size);
  // The resize can move the window onto another monitor, so the metrics are read after it.
  const LogicalMonitor monitor = logical_monitor(island.monitor_metrics());
  island.set_outer_position(island_position(config, size, monitor));
}

OverlayPlacement onboarding_overlay(const LogicalMonitor& monitor) {
  return {{monitor.left, monitor.top},
          {std::max(monitor.width, OVERLAY_MIN_WIDTH),
           std::max(monitor.height - OVERLAY_HEIGHT_REDUCTION, OVERLAY_MIN_HEIGHT)}};
}

void update_island_config(AppShell& shell, const SetIslandConfig& update) {
  IslandConfig& config = shell.island_config;
  if (update.width_pct) config.width_pct = *update.width_pct;
  if (update.height_pct) config.height_pct = *update.height_pct;
  if (update.position) config.position = *update.position;
  if (update.islandShape) config.island_shape = *update.islandShape;
  if (update.always_on_top) config.always_on_top = *update.always_on_top;
  if (update.raw_json) shell.island_view->evaluate_script(island_config_sync_script(*update.raw_json));
  // A hidden island keeps its place; the new values apply when it is next shown.
  if (shell.island_visible) apply_island_geometry(*shell.island_window, config);
}

void set_island_expanded(AppShell& shell, bool expanded) {
  shell.island_config.expanded = expanded;
  if (shell.island_visible) apply_island_geometry(*shell.island_window, shell.island_config);
}

void enter_onboarding_stage(AppShell& shell, std::uint32_t start_step, bool force) {
  shell.desktop_visible = false;
  shell.onboarding_active = true;
  shell.desktop_window->hide();
  // The overlay covers the monitor of the desktop window, which the user was looking at.
  const OverlayPlacement overlay = onboarding_overlay(logical_monitor(shell.desktop_window->monitor_metrics()));
  shell.island_window->set_outer_position(overlay.position);
  shell.island_window->set_inner_size(overlay.size);
  shell.island_window->set_always_on_top(true);
  shell.island_window->show();
  shell.island_window->focus();
  shell.island_view->evaluate_script(onboarding_start_script(start_step, force));
}

void leave_onboarding_stage(AppShell& shell) {
  shell.onboarding_active = false;
  shell.island_window->set_ignore_cursor_events(false);
  shell.island_view->evaluate_script(onboarding_end_island_script());
  shell.island_visible = true;
  shell.island_config.expanded = false;
  apply_island_geometry(*shell.island_window, shell.island_config);
  shell.island_window->show();
  show_desktop(shell);
  shell.desktop_view->evaluate_script(onboarding_end_desktop_script());
}

}  // namespace qirano
