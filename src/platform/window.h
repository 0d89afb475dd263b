// Window port: a top-level window driven in logical pixels, and its monitor's metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_loop.h"
#include "platform/image.h"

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

// The window's nearest monitor: full rectangle (taskbar included) in physical pixels.
struct MonitorMetrics {
  double scale_factor = 1.0;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MonitorMetrics&) const = default;
};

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
  virtual void set_inner_size(LogicalSize size) = 0;
  virtual void set_outer_position(LogicalPosition position) = 0;
  // Bring to the foreground when visible, not minimised and not already focused.
  virtual void focus() = 0;
  // Start a system move that follows the pointer, as a title-bar press would. False on failure.
  virtual bool drag() = 0;
  virtual void set_icon(const RgbaImage& icon) = 0;
  // Nothing when the monitor cannot be read.
  virtual std::optional<MonitorMetrics> monitor_metrics() const = 0;
};

}  // namespace qirano
