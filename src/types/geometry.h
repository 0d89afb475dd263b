// Screen geometry: logical pixels (1/96 inch) for everything the shell decides, physical pixels for monitors.
#pragma once

namespace qirano {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// A window's nearest monitor: full rectangle (taskbar included) in physical pixels of the virtual screen, and
// the factor from logical to physical pixels on it.
struct MonitorMetrics {
  double scale_factor = 1.0;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MonitorMetrics&) const = default;
};

}  // namespace qirano
