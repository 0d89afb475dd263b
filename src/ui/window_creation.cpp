// The two windows: their creation attributes, and the desktop window's placement on its monitor.
#include "ui/window_creation.h"

#include <algorithm>

#include "ui/default_icons.h"

namespace qirano {

WindowAttributes desktop_window_attributes() {
  WindowAttributes a;
  a.title = "QIRANO AI OS";
  a.inner_size = {1360, 860};
  a.min_inner_size = LogicalSize{480, 540};
  a.visible = true;
  a.decorations = true;  // removed by the placement that follows creation
  a.resizable = true;
  a.transparent = false;
  a.always_on_top = false;
  a.taskbar_button = true;
  a.icon = default_window_image();
  return a;
}

WindowAttributes island_window_attributes() {
  WindowAttributes a;
  a.title = "QIRANO AI OS — الجزيرة";
  a.inner_size = {500, 76};
  a.visible = false;
  a.decorations = true;  // removed by the island layout before it is ever shown
  a.resizable = false;
  a.transparent = true;
  a.always_on_top = true;
  a.taskbar_button = false;
  a.icon = default_window_image();
  return a;
}

DesktopPlacement desktop_placement(const LogicalMonitor& monitor) {
  // The size is the monitor less 32, held between the minimum inner size 480 x 540 and the
  // creation size 1360 x 860, and the margins never fall below 16. E.g. 1920 x 1080 at origin
  // gives 1360 x 860 at (280, 110); 1280 x 720 gives 1248 x 688 at (16, 16).
  const double width = std::min(std::max(monitor.width - 32, 480.0), 1360.0);
  const double height = std::min(std::max(monitor.height - 32, 540.0), 860.0);
  return {{width, height},
          {monitor.left + std::max((monitor.width - width) * 0.5, 16.0),
           monitor.top + std::max((monitor.height - height) * 0.5, 16.0)}};
}

// This must run after creation, because the monitor is read from the created window; the window
// ends undecorated, resizable, shown and focused.
void place_desktop_window(Window& desktop) {
  desktop.set_decorations(false);
  desktop.set_resizable(true);
  const DesktopPlacement placement = desktop_placement(logical_monitor(desktop.monitor_metrics()));
  desktop.set_inner_size(placement.size);
  desktop.set_outer_position(placement.position);
  desktop.show();
  desktop.focus();
}

// A failed creation result is returned unchanged, and nothing is placed.
Result<std::unique_ptr<Window>> create_desktop_window(Platform& platform, EventLoop& loop) {
  auto window = platform.create_window(loop, desktop_window_attributes());
  if (window) place_desktop_window(*window.value());
  return window;
}

// The island is returned hidden and unplaced.
Result<std::unique_ptr<Window>> create_island_window(Platform& platform, EventLoop& loop) {
  return platform.create_window(loop, island_window_attributes());
}

}  // namespace qirano
