// Loads a view's start page again, on the core's schedule, while the backend does not answer yet.
#include "platform/gtk/start_page_reloader.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/load_failure.h"

namespace qirano::gtk {

StartPageReloader::StartPageReloader(WebKitWebView* view, std::string url, StartPageRetry retry, StartPageGate gate)
    : view_(view), url_(std::move(url)), retry_(std::move(retry)), gate_(std::move(gate)) {
  g_signal_connect(view_, "load-failed", G_CALLBACK(&StartPageReloader::on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&StartPageReloader::on_load_changed), this);
}

StartPageReloader::~StartPageReloader() {
  g_signal_handlers_disconnect_by_data(view_, this);
  cancel_timer();
}

gboolean StartPageReloader::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  auto* reloader = static_cast<StartPageReloader*>(self);
  if (reloader->committed_ || !reloader->retry_) return FALSE;
  const auto delay = reloader->retry_(classify_load_failure(error));
  if (!delay) return FALSE;
  reloader->schedule(*delay);
  // Handled: the engine shows no error page, so the window keeps its background colour meanwhile.
  return TRUE;
}

void StartPageReloader::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* reloader = static_cast<StartPageReloader*>(self);
  // Committed means the server answered (an HTTP error status included): that page is the backend's own.
  if (event != WEBKIT_LOAD_COMMITTED || reloader->committed_) return;
  reloader->committed_ = true;
  reloader->cancel_timer();
}

gboolean StartPageReloader::on_timer(gpointer self) {
  auto* reloader = static_cast<StartPageReloader*>(self);
  reloader->timer_ = 0;
  if (reloader->committed_) return G_SOURCE_REMOVE;
  if (!reloader->gate_ || reloader->gate_()) {
    webkit_web_view_load_uri(reloader->view_, reloader->url_.c_str());
  } else if (const auto delay = reloader->retry_(PageLoadFailure::NotAnswering)) {
    reloader->schedule(*delay);
  }
  return G_SOURCE_REMOVE;
}

void StartPageReloader::schedule(std::chrono::milliseconds delay) {
  cancel_timer();
  const auto ms = std::clamp<long long>(delay.count(), 0, G_MAXUINT);
  timer_ = g_timeout_add(static_cast<guint>(ms), &StartPageReloader::on_timer, this);
}

void StartPageReloader::cancel_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace qirano::gtk
