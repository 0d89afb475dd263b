// What becomes of a page's request for a new window: the backend's own pages may send http, https and mailto
// addresses to the user's default handler; nothing else leaves the view, and no window is ever made.
#pragma once

#include <string_view>

#include "platform/url_opener.h"
#include "platform/web_view.h"

namespace qirano {

// An absolute http or https URL with a host, or a mailto URL (scheme in any case), free of spaces and control
// characters, as a serialised URL always is.
bool is_external_url(std::string_view url);

// Hands `url` to the opener once, unchanged, when the requesting document is of the backend's own origin (the
// check page messages get) and the URL is external; drops everything else silently.
void handle_new_window_request(UrlOpener& opener, std::string_view url, std::string_view document_url);

// The web view's callback, in front of the same opener page messages use.
NewWindowCallback make_new_window_callback(UrlOpener& opener);

}  // namespace qirano
