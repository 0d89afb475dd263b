// Loads a view's start page again and sees that load through: one that hangs is issued once more.
#include "platform/gtk/start_page_reload.h"

#include <algorithm>
#include <utility>

#include "diagnostics/debug_log.h"
#include "platform/gtk/load_failure.h"

namespace qirano::gtk {

StartPageReload::StartPageReload(WebKitWebView* view, std::string url, std::chrono::milliseconds patience)
    : view_(view), url_(std::move(url)), patience_(patience) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(&StartPageReload::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&StartPageReload::on_load_failed), this);
}

StartPageReload::~StartPageReload() {
  g_signal_handlers_disconnect_by_data(view_, this);
  cancel();
}

void StartPageReload::load() {
  watching_ = true;
  started_ = false;
  reissued_unstarted_ = false;
  reissued_started_ = false;
  webkit_web_view_load_uri(view_, url_.c_str());
  watch();
}

void StartPageReload::cancel() {
  watching_ = false;
  stop_timer();
}

void StartPageReload::stop_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

void StartPageReload::watch() {
  stop_timer();
  const auto ms = std::clamp<long long>(patience_.count(), 0, G_MAXUINT);
  timer_ = g_timeout_add(static_cast<guint>(ms), &StartPageReload::on_timer, this);
}

void StartPageReload::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* reload = static_cast<StartPageReload*>(self);
  if (!reload->watching_) return;
  // Started: the patience counts afresh from here.
  if (event == WEBKIT_LOAD_STARTED) {
    reload->started_ = true;
    reload->watch();
  }
  // Committed: the server's answer is in the view, and what follows is the page's own business.
  if (event == WEBKIT_LOAD_COMMITTED) reload->cancel();
}

gboolean StartPageReload::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  // A failure is an outcome (the start-page retry or the engine's error page takes it); a cancellation is not:
  // the load that took over is the one watched.
  if (classify_load_failure(error) != PageLoadFailure::Cancelled) static_cast<StartPageReload*>(self)->cancel();
  return FALSE;
}

gboolean StartPageReload::on_timer(gpointer self) {
  auto* reload = static_cast<StartPageReload*>(self);
  reload->timer_ = 0;
  bool& reissued = reload->started_ ? reload->reissued_started_ : reload->reissued_unstarted_;
  if (reissued) return G_SOURCE_REMOVE;
  reissued = true;
  debug_log("start page reload ", reload->started_ ? "neither committed nor failed" : "did not start",
            " in time: issued once more");
  // Watched again until it starts; once a started load has been issued again, its outcome stands.
  if (reload->started_) reload->watching_ = false;
  reload->started_ = false;
  webkit_web_view_load_uri(reload->view_, reload->url_.c_str());
  if (reload->watching_) reload->watch();
  return G_SOURCE_REMOVE;
}

}  // namespace qirano::gtk
