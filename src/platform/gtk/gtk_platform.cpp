// Platform factory on GTK 3 / WebKitGTK 4.1 / X11: the loop, windows, web views, tray and hot key.
#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/native.h"

namespace qirano {

namespace gtk {

GtkPlatform::GtkPlatform() : main_thread_(std::this_thread::get_id()) {
  // Window placement and global key grabs need X11; on a Wayland session this runs through XWayland.
  gdk_set_allowed_backends("x11");
  if (!g_get_prgname()) g_set_prgname("qirano-ai-os");
  display_open_ = gtk_init_check(nullptr, nullptr);
  tray_.set_available(display_open_);
}

Result<std::unique_ptr<EventLoop>> GtkPlatform::create_event_loop() {
  using R = Result<std::unique_ptr<EventLoop>>;
  if (!display_open_) return R::failure("cannot open the X11 display");
  if (!on_main_thread()) return R::failure("the event loop must be created on the main thread");
  return R::success(std::make_unique<GtkEventLoop>());
}

Result<std::unique_ptr<Window>> GtkPlatform::create_window(EventLoop& loop, const WindowAttributes& attributes) {
  using R = Result<std::unique_ptr<Window>>;
  auto* gtk_loop = dynamic_cast<GtkEventLoop*>(&loop);
  if (!display_open_ || !gtk_loop) return R::failure("no GTK event loop");
  if (!on_main_thread()) return R::failure("windows are made on the main thread");
  auto window = GtkShellWindow::create(next_window_id_++, gtk_loop->queue(), attributes);
  if (!window) return R::failure("gtk_window_new failed");
  return R::success(std::move(window));
}

Result<std::unique_ptr<WebView>> GtkPlatform::create_web_view(Window& window, WebViewSettings settings) {
  using R = Result<std::unique_ptr<WebView>>;
  auto* gtk_window = dynamic_cast<GtkShellWindow*>(&window);
  if (!gtk_window) return R::failure("not a GTK window");
  if (!on_main_thread()) return R::failure("web views are made on the main thread");
  auto view = GtkShellWebView::create(*gtk_window, std::move(settings));
  if (!view) return R::failure(view.error());
  return R::success(std::move(view).value());
}

}  // namespace gtk

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace qirano
