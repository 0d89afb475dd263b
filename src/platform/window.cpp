// The checks every window port relies on: done once here, before a port is called.
#include "platform/window.h"

#include <algorithm>
#include <cmath>

namespace qirano {

std::optional<LogicalSize> clamped_window_size(LogicalSize size) {
  // A NaN or infinite side cannot be clamped meaningfully, so the whole size is refused rather
  // than a single side.
  if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
  // For example a width of 0.3 becomes 1 and a height of 40000 becomes 32767.
  return LogicalSize{std::clamp(size.width, 1.0, MAX_WINDOW_EXTENT), std::clamp(size.height, 1.0, MAX_WINDOW_EXTENT)};
}

std::optional<LogicalPosition> clamped_window_position(LogicalPosition position) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return std::nullopt;
  return LogicalPosition{std::clamp(position.x, -MAX_WINDOW_EXTENT, MAX_WINDOW_EXTENT),
                         std::clamp(position.y, -MAX_WINDOW_EXTENT, MAX_WINDOW_EXTENT)};
}

WindowAttributes checked_window_attributes(WindowAttributes attributes) {
  // An unusable inner size still yields a window of 1 x 1, while an unusable minimum below becomes
  // empty.
  attributes.inner_size = clamped_window_size(attributes.inner_size).value_or(LogicalSize{1, 1});
  if (attributes.min_inner_size) attributes.min_inner_size = clamped_window_size(*attributes.min_inner_size);
  // A malformed icon is removed, so a port never receives an icon that failed is_well_formed.
  if (attributes.icon && !is_well_formed(*attributes.icon)) attributes.icon.reset();
  return attributes;
}

void Window::set_inner_size(LogicalSize size) {
  // A refused size makes no call at all, so apply_inner_size only sees finite, clamped sides.
  if (const auto checked = clamped_window_size(size)) apply_inner_size(*checked);
}

void Window::set_outer_position(LogicalPosition position) {
  if (const auto checked = clamped_window_position(position)) apply_outer_position(*checked);
}

void Window::set_icon(const RgbaImage& icon) {
  // A malformed image leaves the current icon unchanged.
  if (is_well_formed(icon)) apply_icon(icon);
}

}  // namespace qirano
