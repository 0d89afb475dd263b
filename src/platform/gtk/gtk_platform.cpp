// Platform factory on GTK 3 / WebKitGTK 4.1 / X11: the loop, windows, web views, tray and hot key.
#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_web_view.h"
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

void GtkPlatform::show_fatal_message(const std::string& text) {
  // Started from the desktop's menu, the program's standard error goes to the journal, where no one looks.
  if (!display_open_ || !on_main_thread()) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "QIRANO AI OS");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The dialog's last events (its unmapping) are handled before the program ends.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

Result<std::unique_ptr<EventLoop>> GtkPlatform::create_event_loop() {
  using R = Result<std::unique_ptr<EventLoop>>;
  if (!display_open_) return R::failure("cannot open the X11 display");
  if (!on_main_thread()) return R::failure("the event loop must be created on the main thread");
  auto loop = std::make_unique<GtkEventLoop>();
  loops_.add(*loop, loop->typed_handle());
  return R::success(std::move(loop));
}

Result<std::unique_ptr<Window>> GtkPlatform::make_window(EventLoop& loop, const WindowAttributes& attributes) {
  using R = Result<std::unique_ptr<Window>>;
  const auto gtk_loop = loops_.find(loop);
  if (!display_open_ || !gtk_loop) return R::failure("the event loop was not made by this platform");
  if (!on_main_thread()) return R::failure("windows are made on the main thread");
  auto window = GtkShellWindow::create(next_window_id_++, gtk_loop->queue(), attributes);
  if (!window) return R::failure("gtk_window_new failed");
  windows_.add(*window, window->typed_handle());
  return R::success(std::move(window));
}

Result<std::unique_ptr<WebView>> GtkPlatform::make_web_view(Window& window, WebViewSettings settings) {
  using R = Result<std::unique_ptr<WebView>>;
  const auto gtk_window = windows_.find(window);
  if (!gtk_window) return R::failure("the window was not made by this platform");
  if (!on_main_thread()) return R::failure("web views are made on the main thread");
  // A view to share the process with counts only when this platform made it and it still exists.
  const auto related = settings.share_process_with ? views_.find(*settings.share_process_with) : nullptr;
  auto view = GtkShellWebView::create(*gtk_window, std::move(settings), related.get());
  if (!view) return R::failure(view.error());
  views_.add(*view.value(), view.value()->typed_handle());
  return R::success(std::move(view).value());
}

}  // namespace gtk

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<gtk::GtkPlatform>(); }

// WebKitGTK is linked into the program: a machine that runs it has the engine.
std::optional<Error> native_web_engine_missing() { return std::nullopt; }
void offer_native_web_engine() {}

}  // namespace qirano
