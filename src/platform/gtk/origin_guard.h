// Keeps a WebKit view's top-level document on the origin of its start URL and says when the shell's scripts may
// run in it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_view.h"

namespace qirano::gtk {

// WebKitGTK's navigation decisions do not say which frame navigates, so the top level is watched through its
// load events, which are the main frame's alone: a load that starts or is redirected to another origin is
// stopped before anything is committed, and a main-frame response of another origin is ignored, so the current
// document stays as it was. A load a page started towards a web or mail address is handed to `hand_over` once
// (see top_level_navigation_verdict). Destroying the guard removes its signal handlers.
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
  void refuse(const char* what, const std::string& target);

  WebKitWebView* view_;
  std::string home_url_;
  NewWindowCallback hand_over_;
  std::string committed_;  // the last committed document's address; empty before the first
  // The latest navigation a page asked for, and whether a click or key press led to it.
  std::string asked_url_;
  bool asked_with_gesture_ = false;
};

}  // namespace qirano::gtk
