// The two windows: their creation attributes, and the desktop window's placement on its monitor.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "ui/monitor_geometry.h"

namespace qirano {

WindowAttributes desktop_window_attributes();
WindowAttributes island_window_attributes();

struct DesktopPlacement {
  LogicalSize size;
  LogicalPosition position;
  bool operator==(const DesktopPlacement&) const = default;
};
// The monitor less a 16 margin, kept between 480 x 540 and 1360 x 860, centred but never nearer than 16 to the
// monitor's top or left edge; positions count from the monitor's origin, so the window stays on its monitor.
DesktopPlacement desktop_placement(const LogicalMonitor& monitor);

// Frameless, resizable, sized and centred on its monitor, then shown and focused.
void place_desktop_window(Window& desktop);
// Created visible and placed at once; the error is the window shell's description.
Result<std::unique_ptr<Window>> create_desktop_window(Platform& platform, EventLoop& loop);
// Created hidden; it is laid out later, once both web views exist.
Result<std::unique_ptr<Window>> create_island_window(Platform& platform, EventLoop& loop);

}  // namespace qirano
