// The island bar's size and position rules and the onboarding overlay's placement.
#pragma once

#include "platform/window.h"
#include "types/island_config.h"
#include "ui/monitor_geometry.h"

namespace qirano {

// Bar size from the configuration: percentages limited to their ranges, rounded halves away from zero.
LogicalSize island_size(const IslandConfig& config);
// Bar position on the given monitor, counted from its origin.
LogicalPosition island_position(const IslandConfig& config, LogicalSize size, const LogicalMonitor& monitor);
// Undecorates the island and sets its size, then places it on the monitor of `desktop`.
void apply_island_geometry(Window& island, const Window& desktop, const IslandConfig& config);

struct OverlayPlacement {
  LogicalPosition position;
  LogicalSize size;
  bool operator==(const OverlayPlacement&) const = default;
};
// The onboarding overlay covers the monitor, origin included, less 40 in height, never below 800 x 600.
OverlayPlacement onboarding_overlay(const LogicalMonitor& monitor);

}  // namespace qirano
