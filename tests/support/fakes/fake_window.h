// A window that records each operation in the call log and keeps the state those operations set.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/window.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

// Outlives the window, so tests can look at it after the shell that owned the window is gone.
struct FakeWindowState {
  std::string name;
  WindowId id = 0;
  WindowAttributes attributes;
  bool visible = false;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool minimized = false;
  bool maximized = false;
  bool ignore_cursor_events = false;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalPosition> position;
  std::optional<RgbaImage> icon;
  int focus_count = 0;
  // Switches.
  std::optional<MonitorMetrics> monitor = MonitorMetrics{1.0, 0, 0, 1920, 1080};
  bool drag_succeeds = true;
  bool click_through_succeeds = true;
};

class FakeWindow : public Window {
 public:
  FakeWindow(std::shared_ptr<FakeWindowState> state, std::shared_ptr<CallLog> log);

  WindowId id() const override { return state_->id; }
  void show() override;
  void hide() override;
  void set_decorations(bool on) override;
  void set_resizable(bool on) override;
  void set_always_on_top(bool on) override;
  void set_minimized(bool minimized) override;
  bool is_maximized() const override;
  void set_maximized(bool maximized) override;
  bool set_ignore_cursor_events(bool ignore) override;
  void focus() override;
  bool drag() override;
  std::optional<MonitorMetrics> monitor_metrics() const override;

 protected:
  void apply_inner_size(LogicalSize size) override;
  void apply_outer_position(LogicalPosition position) override;
  void apply_icon(const RgbaImage& icon) override;

 private:
  void record(const std::string& call) const { log_->add(state_->name + "." + call); }
  std::shared_ptr<FakeWindowState> state_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
