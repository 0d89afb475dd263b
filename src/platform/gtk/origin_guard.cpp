// Keeps a WebKit view's top-level document on the origin of its start URL.
#include "platform/gtk/origin_guard.h"

#include <utility>

#include "diagnostics/debug_log.h"
#include "platform/page_navigation.h"
#include "types/page_address.h"

namespace qirano::gtk {

OriginGuard::OriginGuard(WebKitWebView* view, std::string home_url, NewWindowCallback hand_over)
    : view_(view), home_url_(std::move(home_url)), hand_over_(std::move(hand_over)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&OriginGuard::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&OriginGuard::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&OriginGuard::on_load_failed), this);
}

OriginGuard::~OriginGuard() { g_signal_handlers_disconnect_by_data(view_, this); }

bool OriginGuard::may_run_shell_scripts() const { return qirano::may_run_shell_scripts(home_url_, committed_); }

gboolean OriginGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  auto* guard = static_cast<OriginGuard*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Frames ask too, and are not told apart here: only noted, for the response that follows a top-level one.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    guard->asked_url_ = uri ? uri : "";
    guard->asked_with_gesture_ = webkit_navigation_action_is_user_gesture(action) != FALSE;
    // A mail address has no response to wait for: refused and handed on here.
    if (!guard->asked_url_.starts_with("mailto:") && !guard->asked_url_.starts_with("MAILTO:")) return FALSE;
    guard->hand_over_if_asked(guard->asked_url_);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const gchar* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  const std::string target = uri ? uri : "";
  if (has_origin_of(target, guard->home_url_)) return FALSE;
  // Ignoring the response cancels that load alone: the current document, its own requests included, goes on.
  if (debug_log_on()) {
    debug_log("navigation refused: the top-level document would be of another origin, ",
              debug_excerpt(loggable_page_address(target)));
  }
  webkit_policy_decision_ignore(decision);
  // The address the page asked for, reached without a redirect: handed on.
  if (target == guard->asked_url_) guard->hand_over_if_asked(target);
  return TRUE;
}

void OriginGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  static_cast<OriginGuard*>(self)->committed_ = uri ? uri : "";
}

gboolean OriginGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer self) {
  auto* guard = static_cast<OriginGuard*>(self);
  const std::string target = failing_uri ? failing_uri : "";
  if (has_origin_of(target, guard->home_url_)) return FALSE;
  // A top-level load of another origin that got no response (its server does not answer, or its scheme is not
  // one the engine loads): no error page replaces the current document, and an address the page asked for is
  // still handed on.
  if (target == guard->asked_url_) guard->hand_over_if_asked(target);
  return TRUE;
}

void OriginGuard::hand_over_if_asked(const std::string& target) {
  const bool gesture = asked_with_gesture_;
  asked_url_.clear();
  if (top_level_navigation_verdict(home_url_, committed_, target, false) != NavigationVerdict::HandOver) return;
  if (debug_log_on()) {
    debug_log("navigation to another origin handed to the new-window rules: ",
              debug_excerpt(loggable_page_address(target)));
  }
  if (hand_over_) hand_over_(NewWindowRequest{target, committed_, gesture, std::nullopt});
}

}  // namespace qirano::gtk
