/*
 * Converts a window's monitor rectangle from physical to logical pixels, and uses the fallback
 * monitor whenever no usable size results.
 */
#include "ui/monitor_geometry.h"

#include <cmath>

namespace qirano {

LogicalMonitor logical_monitor(const std::optional<MonitorMetrics>& metrics) {
  if (!metrics) return FALLBACK_MONITOR;
  const double scale = std::isfinite(metrics->scale_factor) && metrics->scale_factor > 0 ? metrics->scale_factor : 1.0;
  const LogicalMonitor m{metrics->left / scale, metrics->top / scale, metrics->width / scale, metrics->height / scale};
  const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!usable(m.width) || !usable(m.height)) return FALLBACK_MONITOR;
  // Only a non-finite origin falls back to 0, keeping the size; e.g. scale 2 with width 3840 gives
  // width 1920.
  return {std::isfinite(m.left) ? m.left : 0, std::isfinite(m.top) ? m.top : 0, m.width, m.height};
}

}  // namespace qirano
