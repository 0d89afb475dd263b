// Ends a WebKit view's web process once it has stopped answering for HUNG_PAGE_GRACE in a row.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

#include "platform/unresponsive_page.h"

namespace qirano::gtk {

// The engine turns `is-web-process-responsive` false when input it sent the page goes unanswered for a few
// seconds (a script stuck in a loop). Only when it stays false for HUNG_PAGE_GRACE is the process ended; a page
// that answers again before that is left alone.
class HungPageWatch {
 public:
  // `view` must outlive this object. `before_ending` runs right before the process is ended, so that the end
  // the engine then reports is known to be this one.
  HungPageWatch(WebKitWebView* view, std::function<void()> before_ending,
                std::chrono::milliseconds grace = HUNG_PAGE_GRACE);
  ~HungPageWatch();
  HungPageWatch(const HungPageWatch&) = delete;
  HungPageWatch& operator=(const HungPageWatch&) = delete;

 private:
  static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static gboolean on_grace_over(gpointer self);

  WebKitWebView* view_;
  std::function<void()> before_ending_;
  std::chrono::milliseconds grace_;
  guint timer_ = 0;
};

}  // namespace qirano::gtk
