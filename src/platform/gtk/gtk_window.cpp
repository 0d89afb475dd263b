// Window port on GTK 3 (X11): a top-level GtkWindow driven in logical pixels.
#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/gobject_ptr.h"

namespace qirano::gtk {

namespace {

// Window sizes and positions go to GTK as whole application pixels.
int to_gtk_int(double units) { return static_cast<int>(std::lround(units)); }

// Callers have checked the image (Window::set_icon, WindowAttributes).
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  const GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width * 4)));
}

}  // namespace

std::unique_ptr<GtkShellWindow> GtkShellWindow::create(WindowId id, std::shared_ptr<LoopQueue> queue,
                                                       const WindowAttributes& attributes) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  std::unique_ptr<GtkShellWindow> window(new GtkShellWindow(id, std::move(queue), widget));
  GtkWindow* gw = window->gtk_window();
  gtk_window_set_title(gw, attributes.title.c_str());
  gtk_window_set_decorated(gw, attributes.decorations);
  gtk_window_set_keep_above(gw, attributes.always_on_top);
  gtk_window_set_skip_taskbar_hint(gw, !attributes.taskbar_button);
  gtk_window_set_skip_pager_hint(gw, !attributes.taskbar_button);
  if (attributes.transparent) {
    // Transparent pixels need an RGBA visual, chosen before the window is realised, and no theme background.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  window->resizable_ = attributes.resizable;
  window->min_size_ = attributes.min_inner_size;
  window->size_ = attributes.inner_size;
  gtk_window_set_default_size(gw, window->gtk_extent(attributes.inner_size.width),
                              window->gtk_extent(attributes.inner_size.height));
  window->apply_size_hints();
  if (attributes.icon) window->apply_icon(*attributes.icon);
  g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkShellWindow::on_delete), window.get());
  g_signal_connect(widget, "map-event", G_CALLBACK(&GtkShellWindow::on_map), window.get());
  g_signal_connect(widget, "draw", G_CALLBACK(&GtkShellWindow::on_draw), window.get());
  // The native window exists from creation on, shown or not, as a Win32 window does: its monitor can be read at
  // once and other programs find it by its title.
  gtk_widget_realize(widget);
  if (attributes.visible) window->show();
  return window;
}

GtkShellWindow::GtkShellWindow(WindowId id, std::shared_ptr<LoopQueue> queue, GtkWidget* widget)
    : id_(id), queue_(std::move(queue)), widget_(widget) {}

GtkShellWindow::~GtkShellWindow() {
  alive_.reset();
  g_signal_handlers_disconnect_by_data(widget_, this);
  gtk_widget_destroy(widget_);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->queue_->push(CloseRequested{window->id_});
  return TRUE;  // the handler decides; the window is never destroyed by a close request
}

gboolean GtkShellWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  // Runs before the children draw; an app-paintable window draws no theme background of its own.
  const auto& background = static_cast<GtkShellWindow*>(self)->background_;
  if (background) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    gdk_cairo_set_source_rgba(cr, &*background);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return FALSE;
}

void GtkShellWindow::set_background(const GdkRGBA& colour) {
  background_ = colour;
  gtk_widget_set_app_paintable(widget_, TRUE);
  gtk_widget_queue_draw(widget_);
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  // Window managers may drop an input shape set before they framed the window, so set it again once mapped.
  static_cast<GtkShellWindow*>(self)->apply_input_shape();
  return FALSE;
}

void GtkShellWindow::show() {
  gtk_widget_show(widget_);
  if (gtk_window_is_maximized(gtk_window())) return;
  // A move or resize made while the window was hidden can be lost after it has been shown once.
  gtk_window_resize(gtk_window(), gtk_extent(size_.width), gtk_extent(size_.height));
  if (position_) gtk_window_move(gtk_window(), gtk_coordinate(position_->x), gtk_coordinate(position_->y));
}

void GtkShellWindow::hide() {
  // Remember where the user left the window, so that showing it again puts it back there.
  if (gtk_widget_get_mapped(widget_) && !gtk_window_is_maximized(gtk_window())) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(gtk_window(), &x, &y);
    gtk_window_get_size(gtk_window(), &width, &height);
    const double per_logical = gtk_units_per_logical();
    position_ = LogicalPosition{x / per_logical, y / per_logical};
    if (width > 0 && height > 0) size_ = LogicalSize{width / per_logical, height / per_logical};
  }
  gtk_widget_hide(widget_);
}

void GtkShellWindow::set_decorations(bool on) { gtk_window_set_decorated(gtk_window(), on); }

void GtkShellWindow::set_resizable(bool on) {
  resizable_ = on;
  apply_size_hints();
}

void GtkShellWindow::apply_size_hints() {
  // Fixed size is expressed as equal minimum and maximum hints rather than gtk_window_set_resizable(FALSE),
  // which would size the window to its content's request instead of the size asked for.
  GdkGeometry geometry{};
  int flags = 0;
  if (!resizable_) {
    geometry.min_width = geometry.max_width = gtk_extent(size_.width);
    geometry.min_height = geometry.max_height = gtk_extent(size_.height);
    flags = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else if (min_size_) {
    geometry.min_width = gtk_extent(min_size_->width);
    geometry.min_height = gtk_extent(min_size_->height);
    flags = GDK_HINT_MIN_SIZE;
  }
  gtk_window_set_geometry_hints(gtk_window(), nullptr, &geometry, static_cast<GdkWindowHints>(flags));
}

void GtkShellWindow::set_always_on_top(bool on) { gtk_window_set_keep_above(gtk_window(), on); }

void GtkShellWindow::set_minimized(bool minimized) {
  if (minimized) {
    gtk_window_iconify(gtk_window());
  } else {
    gtk_window_deiconify(gtk_window());
  }
}

bool GtkShellWindow::is_maximized() const { return gtk_window_is_maximized(gtk_window()); }

void GtkShellWindow::set_maximized(bool maximized) {
  if (maximized) {
    gtk_window_maximize(gtk_window());
  } else {
    gtk_window_unmaximize(gtk_window());
  }
}

bool GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  if (!gdk_display_supports_input_shapes(gtk_widget_get_display(widget_))) return false;
  click_through_ = ignore;
  apply_input_shape();
  return true;
}

void GtkShellWindow::apply_input_shape() {
  if (!gtk_widget_get_realized(widget_)) return;  // set on map
  if (click_through_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget_, empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(widget_, nullptr);
  }
}

void GtkShellWindow::apply_inner_size(LogicalSize size) {
  size_ = size;
  apply_size_hints();
  gtk_window_resize(gtk_window(), gtk_extent(size.width), gtk_extent(size.height));
}

void GtkShellWindow::apply_outer_position(LogicalPosition position) {
  position_ = position;
  gtk_window_move(gtk_window(), gtk_coordinate(position.x), gtk_coordinate(position.y));
}

void GtkShellWindow::focus() {
  if (!gtk_widget_get_visible(widget_)) return;
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  if (!gdk_window) return;
  if (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) return;
  if (gtk_window_is_active(gtk_window())) return;
  // Window managers refuse activation requests without a recent timestamp; outside an input event ask the server.
  guint32 timestamp = gtk_get_current_event_time();
  if (timestamp == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(gdk_window)) timestamp = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(gtk_window(), timestamp);
}

bool GtkShellWindow::drag() {
  if (!gtk_widget_get_visible(widget_) || !gtk_widget_get_realized(widget_)) return false;
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_window || !pointer) return false;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The same window manager move a press on the title bar starts, anchored at the pointer.
  gdk_window_begin_move_drag_for_device(gdk_window, pointer, 1, x, y, gtk_get_current_event_time());
  return true;
}

void GtkShellWindow::apply_icon(const RgbaImage& icon) {
  if (auto pixbuf = pixbuf_from_rgba(icon)) gtk_window_set_icon(gtk_window(), pixbuf.get());
}

GdkMonitor* GtkShellWindow::current_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(widget_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget_)) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

double GtkShellWindow::gtk_units_per_logical() const {
  // The port's contract: physical = logical x the scale of the window's monitor. GTK counts physical pixels
  // over the window's own scale; on X11 both are the one global scale, so this is 1 there, returned without
  // looking the monitor up: that takes two round trips to the X server, and this runs for every extent.
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget_))) return 1.0;
  GdkMonitor* monitor = current_monitor();
  const double monitor_scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1.0;
  const double window_scale = std::max(1, gtk_widget_get_scale_factor(widget_));
  return monitor_scale / window_scale;
}

int GtkShellWindow::gtk_extent(double logical) const {
  return std::max(1, to_gtk_int(logical * gtk_units_per_logical()));
}

int GtkShellWindow::gtk_coordinate(double logical) const { return to_gtk_int(logical * gtk_units_per_logical()); }

std::optional<MonitorMetrics> GtkShellWindow::monitor_metrics() const {
  // A hidden window may be asked before it was ever shown; realising it gives GDK a window to locate.
  gtk_widget_realize(widget_);
  GdkMonitor* monitor = current_monitor();
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return MonitorMetrics{static_cast<double>(scale), static_cast<double>(area.x) * scale,
                        static_cast<double>(area.y) * scale, static_cast<double>(area.width) * scale,
                        static_cast<double>(area.height) * scale};
}

}  // namespace qirano::gtk
