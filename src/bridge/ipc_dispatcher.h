// Turns the texts pages post into UserEvents, or opens a URL, for messages from the backend's own pages only.
#pragma once

#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/url_opener.h"

namespace qirano {

// True only when the document's origin is exactly BACKEND_BASE_URL (is_backend_origin).
bool is_trusted_origin(std::string_view url);

// One per web view; both behave identically. Keeps no state between calls.
class IpcDispatcher {
 public:
  IpcDispatcher(LoopProxy proxy, UrlOpener& opener);

  // Drops silently: texts from foreign documents, rejected texts, "open_external" with anything but an http,
  // https or mailto address, and events the loop no longer takes.
  void handle_ipc_message(std::string_view text, std::string_view page_url);

 private:
  LoopProxy proxy_;
  UrlOpener& opener_;
};

}  // namespace qirano
