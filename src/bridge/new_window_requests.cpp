// New-window requests: the sender check of page messages, the asking frame, a short scheme allow-list, then the
// allowance for requests that no user asked for.
#include "bridge/new_window_requests.h"

#include <memory>
#include <string>
#include <utility>

#include "diagnostics/debug_log.h"

namespace qirano {

NewWindowGate::NewWindowGate(NewWindowClock clock) : clock_(std::move(clock)) {}

bool NewWindowGate::admit(bool user_gesture) {
  if (user_gesture) return true;
  const auto now = clock_();
  if (last_unprompted_ && now - *last_unprompted_ < UNPROMPTED_NEW_WINDOW_INTERVAL) return false;
  last_unprompted_ = now;
  return true;
}

void handle_new_window_request(UrlOpener& opener, NewWindowGate& gate, const NewWindowRequest& request) {
  const char* refused = nullptr;
  if (!is_backend_origin(request.document_url)) {
    refused = "the page is not the backend's";
  } else if (request.frame_url && !is_backend_origin(*request.frame_url)) {
    refused = "a frame of another origin asked";
  } else if (!is_external_url(request.url)) {
    refused = "not an http, https or mailto address";
  } else if (!gate.admit(request.user_gesture)) {
    refused = "more than one a second without a click or key press";
  }
  if (refused) {
    if (debug_log_on()) {
      debug_log("new window dropped: ", refused, "; ", debug_excerpt(loggable_page_address(request.url)));
    }
    return;
  }
  opener.open_url(request.url);  // a failure is dropped: there is no one to tell
}

NewWindowCallback make_new_window_callback(UrlOpener& opener, NewWindowClock clock) {
  // Shared so that copies of the callback keep one allowance per view.
  auto gate = std::make_shared<NewWindowGate>(std::move(clock));
  return [&opener, gate](const NewWindowRequest& request) { handle_new_window_request(opener, *gate, request); };
}

}  // namespace qirano
