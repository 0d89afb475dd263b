// Loads a view's start page again, on the core's schedule, while the backend does not answer yet.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "platform/web_view.h"

namespace qirano::gtk {

// Watches one view from its first load until a document has been committed in it; after that it never acts
// again, whatever the page does. Destroying it removes its signal handlers and any pending try.
class StartPageReloader {
 public:
  // `view` must outlive this object.
  StartPageReloader(WebKitWebView* view, std::string url, StartPageRetry retry, StartPageGate gate = {});
  ~StartPageReloader();
  StartPageReloader(const StartPageReloader&) = delete;
  StartPageReloader& operator=(const StartPageReloader&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_timer(gpointer self);
  void cancel_timer();
  void schedule(std::chrono::milliseconds delay);

  WebKitWebView* view_;
  std::string url_;
  StartPageRetry retry_;
  StartPageGate gate_;
  bool committed_ = false;
  guint timer_ = 0;
};

}  // namespace qirano::gtk
