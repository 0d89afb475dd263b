// Window port on GTK 3 (X11): a top-level GtkWindow driven in logical pixels.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/gtk/gtk_event_loop.h"
#include "platform/window.h"

namespace qirano::gtk {

class GtkShellWindow final : public Window {
 public:
  static std::unique_ptr<GtkShellWindow> create(WindowId id, std::shared_ptr<LoopQueue> queue,
                                                const WindowAttributes& attributes);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  GtkWindow* gtk_window() const { return GTK_WINDOW(widget_); }

  WindowId id() const override { return id_; }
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

  // The port's own handle on this window, for the platform that made it; expires with the window.
  std::weak_ptr<GtkShellWindow> typed_handle() const { return alive_; }

  // The colour the window shows wherever its content paints nothing, also before the content's first frame.
  void set_background(const GdkRGBA& colour);

 protected:
  void apply_inner_size(LogicalSize size) override;
  void apply_outer_position(LogicalPosition position) override;
  void apply_icon(const RgbaImage& icon) override;

 private:
  GtkShellWindow(WindowId id, std::shared_ptr<LoopQueue> queue, GtkWidget* widget);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  void apply_size_hints();
  void apply_input_shape();
  GdkMonitor* current_monitor() const;
  double gtk_units_per_logical() const;
  int gtk_extent(double logical) const;  // at least 1
  int gtk_coordinate(double logical) const;

  WindowId id_;
  std::shared_ptr<LoopQueue> queue_;
  GtkWidget* widget_;  // the toplevel; destroyed with this object
  bool resizable_ = true;
  LogicalSize size_;
  std::optional<LogicalSize> min_size_;
  std::optional<GdkRGBA> background_;
  std::optional<LogicalPosition> position_;
  bool click_through_ = false;
  std::shared_ptr<GtkShellWindow> alive_{this, [](GtkShellWindow*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::gtk
