/*
 * Each window operation logs "<name>.<call>" and then updates the shared FakeWindowState, so a
 * test can read both the order of calls and where the window ended up. The constructor copies the
 * creation attributes into the live fields. Sizes and positions are logged through num, e.g.
 * "set_inner_size(1360,173.333)".
 */
#include "support/fakes/fake_window.h"

namespace qirano::testing {
namespace {
const char* word(bool b) { return b ? "true" : "false"; }
}  // namespace

FakeWindow::FakeWindow(std::shared_ptr<FakeWindowState> state, std::shared_ptr<CallLog> log)
    : state_(std::move(state)), log_(std::move(log)) {
  // Only the live fields change later, so attributes keeps the values the window was created with.
  state_->visible = state_->attributes.visible;
  state_->decorations = state_->attributes.decorations;
  state_->resizable = state_->attributes.resizable;
  state_->always_on_top = state_->attributes.always_on_top;
  state_->icon = state_->attributes.icon;
}

void FakeWindow::show() {
  record("show()");
  state_->visible = true;
}
void FakeWindow::hide() {
  record("hide()");
  state_->visible = false;
}
void FakeWindow::set_decorations(bool on) {
  record(std::string("set_decorations(") + word(on) + ")");
  state_->decorations = on;
}
void FakeWindow::set_resizable(bool on) {
  record(std::string("set_resizable(") + word(on) + ")");
  state_->resizable = on;
}
void FakeWindow::set_always_on_top(bool on) {
  record(std::string("set_always_on_top(") + word(on) + ")");
  state_->always_on_top = on;
}
void FakeWindow::set_minimized(bool minimized) {
  record(std::string("set_minimized(") + word(minimized) + ")");
  state_->minimized = minimized;
}
bool FakeWindow::is_maximized() const {
  record("is_maximized()");
  return state_->maximized;
}
void FakeWindow::set_maximized(bool maximized) {
  record(std::string("set_maximized(") + word(maximized) + ")");
  state_->maximized = maximized;
}
// A refused click-through is still logged, returns false and leaves ignore_cursor_events as it
// was.
bool FakeWindow::set_ignore_cursor_events(bool ignore) {
  record(std::string("set_ignore_cursor_events(") + word(ignore) + ")");
  if (!state_->click_through_succeeds) return false;
  state_->ignore_cursor_events = ignore;
  return true;
}
void FakeWindow::apply_inner_size(LogicalSize size) {
  record("set_inner_size(" + num(size.width) + "," + num(size.height) + ")");
  state_->inner_size = size;
}
void FakeWindow::apply_outer_position(LogicalPosition position) {
  record("set_outer_position(" + num(position.x) + "," + num(position.y) + ")");
  state_->position = position;
}
void FakeWindow::focus() {
  record("focus()");
  ++state_->focus_count;
}
// Dragging changes no state; it only reports the drag_succeeds switch.
bool FakeWindow::drag() {
  record("drag()");
  return state_->drag_succeeds;
}
void FakeWindow::apply_icon(const RgbaImage& icon) {
  record("set_icon(" + std::to_string(icon.width) + ")");
  state_->icon = icon;
}
// An empty monitor in the state reaches the caller unchanged, as if the window were on no monitor.
std::optional<MonitorMetrics> FakeWindow::monitor_metrics() const {
  record("monitor_metrics()");
  return state_->monitor;
}

}  // namespace qirano::testing
