// Window port: a top-level window driven in logical pixels, and its monitor's metrics.
#pragma once

#include <optional>
#include <string>

#include "platform/event_loop.h"
#include "types/geometry.h"
#include "types/image.h"

namespace qirano {

// Coordinates. Every position and size crosses this port in logical pixels. A port converts them to the
// system's pixels with the scale factor of the monitor the window is on, the one monitor_metrics() reports:
// physical = logical x scale_factor, for sizes and for positions in the virtual screen alike. A monitor at
// physical origin (left, top) therefore starts at logical (left / scale, top / scale), and a position computed
// from logical_monitor() lands on that monitor whatever the scales of the others are.

// The largest extent and coordinate a window may have, in logical pixels: X11 carries 16-bit values, and no
// screen on any platform comes near it, so only nonsense is cut.
inline constexpr double MAX_WINDOW_EXTENT = 32767;

struct WindowAttributes {
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool transparent = false;
  bool always_on_top = false;
  bool taskbar_button = true;
  std::optional<RgbaImage> icon;
};

// A size each of whose sides lies in 1..MAX_WINDOW_EXTENT; nothing when a side is not a finite number.
std::optional<LogicalSize> clamped_window_size(LogicalSize size);
// A position each of whose coordinates lies in -MAX_WINDOW_EXTENT..MAX_WINDOW_EXTENT; nothing when one is not a
// finite number.
std::optional<LogicalPosition> clamped_window_position(LogicalPosition position);
// The attributes a port is given: sizes clamped (an unusable size becomes 1 x 1, an unusable minimum none) and
// an icon that is not well-formed RGBA left out.
WindowAttributes checked_window_attributes(WindowAttributes attributes);

// Main thread only. The public operations check their input once, here, and drop what no port could carry out;
// a port implements the protected hooks and only translates.
class Window {
 public:
  virtual ~Window() = default;
  virtual WindowId id() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_decorations(bool on) = 0;
  virtual void set_resizable(bool on) = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void set_minimized(bool minimized) = 0;
  virtual bool is_maximized() const = 0;
  virtual void set_maximized(bool maximized) = 0;
  // Mouse input passes through the window while on. False when the platform refused.
  virtual bool set_ignore_cursor_events(bool ignore) = 0;
  // Clamped with clamped_window_size; a size with a non-finite side is dropped.
  void set_inner_size(LogicalSize size);
  // Clamped with clamped_window_position; a position with a non-finite coordinate is dropped.
  void set_outer_position(LogicalPosition position);
  // Bring to the foreground when visible, not minimised and not already focused.
  virtual void focus() = 0;
  // Start a system move that follows the pointer, as a title-bar press would. False on failure.
  virtual bool drag() = 0;
  // An image that is not well-formed RGBA is dropped.
  void set_icon(const RgbaImage& icon);
  // Nothing when the monitor cannot be read.
  virtual std::optional<MonitorMetrics> monitor_metrics() const = 0;

 protected:
  // Called with checked values only: finite, clamped, well-formed.
  virtual void apply_inner_size(LogicalSize size) = 0;
  virtual void apply_outer_position(LogicalPosition position) = 0;
  virtual void apply_icon(const RgbaImage& icon) = 0;
};

}  // namespace qirano
