// What becomes of a page's request for a new window: the backend's own pages may send http, https and mailto
// addresses to the user's default handler; nothing else leaves the view, and no window is ever made.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "types/page_address.h"

namespace qirano {

// Requests that no click or key press led to: at most one per this interval and view.
inline constexpr std::chrono::milliseconds UNPROMPTED_NEW_WINDOW_INTERVAL{1000};

using NewWindowClock = std::function<std::chrono::steady_clock::time_point()>;

// One view's allowance for requests without a user gesture: a request is let through when none was let through
// in the last UNPROMPTED_NEW_WINDOW_INTERVAL; requests with a gesture always pass and are not counted.
class NewWindowGate {
 public:
  explicit NewWindowGate(NewWindowClock clock = std::chrono::steady_clock::now);
  bool admit(bool user_gesture);

 private:
  NewWindowClock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_unprompted_;
};

// Hands the request's URL once, unchanged, to the opener when the requesting document, and the frame that
// asked where it is known, are of the backend's own origin (the check page messages get), the URL is external
// and the gate admits it; drops everything else (a debug line says why).
void handle_new_window_request(UrlOpener& opener, NewWindowGate& gate, const NewWindowRequest& request);

// The web view's callback, in front of the same opener page messages use, with a gate of its own: one per view.
NewWindowCallback make_new_window_callback(UrlOpener& opener, NewWindowClock clock = std::chrono::steady_clock::now);

}  // namespace qirano
