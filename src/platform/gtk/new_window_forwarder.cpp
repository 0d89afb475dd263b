// Turns a WebKit view's requests for new windows into calls of the shell's callback; no view is ever created.
#include "platform/gtk/new_window_forwarder.h"

#include <utility>

namespace qirano::gtk {
namespace {

// Only a clicked link qualifies; forms, reloads and other navigation types never do. Example: a
// left click with Ctrl held has GDK_CONTROL_MASK in `modifiers`, so it returns true; a plain left
// click has button 1 and no such mask, so it returns false.
bool asks_for_new_window(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  const guint button = webkit_navigation_action_get_mouse_button(action);
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return button == 2 || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

}  // namespace

NewWindowForwarder::NewWindowForwarder(WebKitWebView* view, NewWindowCallback on_request)
    : view_(view), on_request_(std::move(on_request)) {
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view_), TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&NewWindowForwarder::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&NewWindowForwarder::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&NewWindowForwarder::on_load_changed), this);
}

NewWindowForwarder::~NewWindowForwarder() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean NewWindowForwarder::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                              WebKitPolicyDecisionType type, gpointer self) {
  // Response and other decision types pass through untouched; returning FALSE leaves them to the
  // engine's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Every other navigation in the view goes on as the engine decides.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !asks_for_new_window(action)) return FALSE;
  static_cast<NewWindowForwarder*>(self)->forward(action);
  // Ignoring the navigation means the clicked link does not load in this view; returning TRUE
  // tells the engine the decision was taken here.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* NewWindowForwarder::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  static_cast<NewWindowForwarder*>(self)->forward(action);
  // Returning null makes no view, so the engine opens nothing itself.
  return nullptr;
}

void NewWindowForwarder::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Only a commit moves `document_url_`, so a request made while another load is still pending
  // names the document actually shown.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  static_cast<NewWindowForwarder*>(self)->document_url_ = uri ? uri : "";
}

void NewWindowForwarder::forward(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A request without a URI, or a forwarder without a callback, is dropped, though the policy
  // decision is still ignored by the caller.
  if (!uri || !on_request_) return;
  on_request_(
      NewWindowRequest{uri, document_url_, webkit_navigation_action_is_user_gesture(action) != FALSE, std::nullopt});
}

}  // namespace qirano::gtk
