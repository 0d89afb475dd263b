// Turns a WebKit view's requests for new windows into calls of the shell's callback; no view is ever created.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_view.h"

namespace qirano::gtk {

// A target="_blank" link (or form) arrives as a new-window policy decision, which is answered "ignore" so that
// no `create` follows; window.open arrives as `create` alone, answered with no view; a link followed with the
// middle button, or with Ctrl or Shift held, is a new-window request as in browsers. So each request reaches the
// callback exactly once. Destroying the forwarder removes its signal handlers.
class NewWindowForwarder {
 public:
  // `view` must outlive this object. Lets scripts ask for windows without a user gesture (the engine's popup
  // blocker would swallow an app's own request made after an asynchronous step); the callback decides.
  NewWindowForwarder(WebKitWebView* view, NewWindowCallback on_request);
  ~NewWindowForwarder();
  NewWindowForwarder(const NewWindowForwarder&) = delete;
  NewWindowForwarder& operator=(const NewWindowForwarder&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void forward(WebKitNavigationAction* action);

  WebKitWebView* view_;
  NewWindowCallback on_request_;
  std::string document_url_;  // of the last committed document; the view's own URI runs ahead during a load
};

}  // namespace qirano::gtk
