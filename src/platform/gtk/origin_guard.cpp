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
}

OriginGuard::~OriginGuard() { g_signal_handlers_disconnect_by_data(view_, this); }

bool OriginGuard::may_run_shell_scripts() const { return qirano::may_run_shell_scripts(home_url_, committed_); }

gboolean OriginGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  auto* guard = static_cast<OriginGuard*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Only noted (frames ask too, and are not told apart here): the load that starts from it is judged.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!webkit_navigation_action_is_redirect(action)) {
      guard->asked_url_ = uri ? uri : "";
      guard->asked_with_gesture_ = webkit_navigation_action_is_user_gesture(action) != FALSE;
    }
    return FALSE;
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
  return TRUE;
}

void OriginGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* guard = static_cast<OriginGuard*>(self);
  const gchar* uri = webkit_web_view_get_uri(view);
  const std::string target = uri ? uri : "";
  if (event == WEBKIT_LOAD_COMMITTED) {
    guard->committed_ = target;
    return;
  }
  // A redirect is refused at its response and never handed on; so is every other load of another origin.
  if (event != WEBKIT_LOAD_STARTED) return;
  if (top_level_navigation_verdict(guard->home_url_, guard->committed_, target, false) != NavigationVerdict::HandOver) {
    return;
  }
  if (debug_log_on()) {
    debug_log("navigation to another origin handed to the new-window rules: ", debug_excerpt(loggable_page_address(target)));
  }
  if (!guard->hand_over_) return;
  const bool gesture = guard->asked_url_ == target && guard->asked_with_gesture_;
  guard->asked_url_.clear();
  guard->hand_over_(NewWindowRequest{target, guard->committed_, gesture, std::nullopt});
}

}  // namespace qirano::gtk
