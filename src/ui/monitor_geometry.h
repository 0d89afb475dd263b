// A window's monitor in logical pixels, with a fallback for monitors that cannot be read.
#pragma once

#include <optional>

#include "types/geometry.h"

namespace qirano {

struct LogicalMonitor {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const LogicalMonitor&) const = default;
};

// Assumed when a window's monitor cannot be read or reports no usable size.
inline constexpr LogicalMonitor FALLBACK_MONITOR{0, 0, 1920, 1080};

// Physical metrics divided by the scale factor. A scale that is not a positive finite number counts as 1;
// a missing monitor or a rectangle without a positive finite size gives FALLBACK_MONITOR, so no window is
// ever sized from a zero, negative or infinite value.
LogicalMonitor logical_monitor(const std::optional<MonitorMetrics>& metrics);

}  // namespace qirano
