// The island bar's size and position rules, its configuration messages and the onboarding overlay.
#pragma once

#include "platform/window.h"
#include "shell/app_shell.h"
#include "shell/island_config.h"
#include "shell/user_event.h"
#include "ui/monitor_geometry.h"

namespace qirano {

// Bar size from the configuration: percentages limited to their ranges, rounded halves away from zero.
LogicalSize island_size(const IslandConfig& config);
// Bar position on a monitor of the given logical size; the monitor's origin is not added.
LogicalPosition island_position(const IslandConfig& config, LogicalSize size, const LogicalMonitor& monitor);
// Undecorates the island, sets its size, then places it on the monitor it has after the resize.
void apply_island_geometry(Window& island, const IslandConfig& config);

struct OverlayPlacement {
  LogicalPosition position;
  LogicalSize size;
  bool operator==(const OverlayPlacement&) const = default;
};
// The onboarding overlay covers the monitor, origin included, less 40 in height, never below 800 x 600.
OverlayPlacement onboarding_overlay(const LogicalMonitor& monitor);

void update_island_config(AppShell& shell, const SetIslandConfig& update);
void set_island_expanded(AppShell& shell, bool expanded);
void enter_onboarding_stage(AppShell& shell, std::uint32_t start_step, bool force);
// Runs whether or not an onboarding is in progress.
void leave_onboarding_stage(AppShell& shell);

}  // namespace qirano
