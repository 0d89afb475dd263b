// Ends a WebKit view's web process once it has stopped answering for a while in a row.
#include "platform/gtk/hung_page_watch.h"

#include <utility>

#include "diagnostics/debug_log.h"

namespace qirano::gtk {

// `grace` is kept as given; each deadline armed later passes `grace_.count()` straight to
// g_timeout_add as milliseconds.
HungPageWatch::HungPageWatch(WebKitWebView* view, std::function<void()> before_ending, std::chrono::milliseconds grace)
    : view_(view), before_ending_(std::move(before_ending)), grace_(grace) {
  // The handler runs on every change of the responsiveness property, with this object as its data,
  // which is what lets the destructor remove it by pointer alone.
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(&HungPageWatch::on_responsive_changed), this);
}

HungPageWatch::~HungPageWatch() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (timer_ != 0) g_source_remove(timer_);
}

void HungPageWatch::on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* watch = static_cast<HungPageWatch*>(self);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view) != FALSE;
  if (responsive) {
    if (watch->timer_ != 0) {
      debug_log("web view: the page answers again");
      g_source_remove(watch->timer_);
      watch->timer_ = 0;
    }
    return;
  }
  // A second "not answering" notice while a timer runs keeps the first deadline: with a grace of
  // 3000 ms, a page silent since t=0 is judged at t=3000 however often the property flips in
  // between.
  if (watch->timer_ != 0) return;
  debug_log("web view: the page does not answer; it is ended unless it answers within ", watch->grace_.count(), " ms");
  watch->timer_ = g_timeout_add(static_cast<guint>(watch->grace_.count()), &HungPageWatch::on_grace_over, watch);
}

gboolean HungPageWatch::on_grace_over(gpointer self) {
  auto* watch = static_cast<HungPageWatch*>(self);
  // Cleared first, because returning G_SOURCE_REMOVE ends this source and the destructor must not
  // remove it again.
  watch->timer_ = 0;
  // Checked once more at expiry: only a page still not answering after the full grace is ended.
  if (webkit_web_view_get_is_web_process_responsive(watch->view_)) return G_SOURCE_REMOVE;
  debug_log("web view: the page did not answer for ", watch->grace_.count(), " ms; its web process is ended");
  if (watch->before_ending_) watch->before_ending_();
  webkit_web_view_terminate_web_process(watch->view_);
  return G_SOURCE_REMOVE;
}

}  // namespace qirano::gtk
