// Keeps a WebKit view's top-level document on the origin of its start URL and says when the shell's scripts may
// run in it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_view.h"

namespace qirano::gtk {

// WebKitGTK's navigation decisions do not say which frame navigates; its response decisions do. The response of
// a top-level load (after any redirects) of another origin is ignored, which cancels that load before anything
// of it is committed: the current document stays as it was (stopping the view instead would also end the
// document's own requests). When that response is for the very address a backend page asked for (no redirect),
// the address is handed to `hand_over` once (see top_level_navigation_verdict); so is one that got no response (its
// server does not answer), whose failure shows no error page. A mail address gets no response at all: it is
// refused and handed on at its navigation decision, from whichever frame it came. Destroying the guard removes
// its signal handlers.
class OriginGuard {
 public:
  // `view` must outlive this object.
  OriginGuard(WebKitWebView* view, std::string home_url, NewWindowCallback hand_over);
  ~OriginGuard();
  OriginGuard(const OriginGuard&) = delete;
  OriginGuard& operator=(const OriginGuard&) = delete;

  // Whether the committed document has the start URL's origin; scripts of the shell run only then.
  bool may_run_shell_scripts() const;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer self);
  void hand_over_if_asked(const std::string& target);

  WebKitWebView* view_;
  std::string home_url_;
  NewWindowCallback hand_over_;
  std::string committed_;  // the last committed document's address; empty before the first
  // The latest navigation a page asked for, and whether a click or key press led to it.
  std::string asked_url_;
  bool asked_with_gesture_ = false;
};

}  // namespace qirano::gtk
