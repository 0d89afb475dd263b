// Web view port: one page in a window, a top-frame document-start script, posted messages and script evaluation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qirano {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba8&) const = default;
};

// Called on the main thread with the exact posted text and the URL of the top-level document that posted it.
using IpcCallback = std::function<void(std::string text, std::string page_url)>;

// Why a top-level load failed, as far as the shell cares. An HTTP error status is no failure: the page shows
// what the server sent.
enum class PageLoadFailure {
  NotAnswering,  // nothing answered: the connection was refused, reset or timed out, or closed before an answer
  Cancelled,     // another navigation took over
  Other,
};

// Asked on the main thread each time the start page fails to load, until a document has been committed in the
// view (the server answered, whatever its status); never after that. A delay: the view shows no error page (only
// its background colour) and loads the start URL again after that delay. Nothing: the engine handles that failure.
using StartPageRetry = std::function<std::optional<std::chrono::milliseconds>(PageLoadFailure)>;

// Called on the main thread once for every request of a page for a new window or view (a target="_blank" link,
// window.open, a link followed with the middle button or Ctrl or Shift), which the view never creates, whatever
// the callback does; a script need not have a user gesture. Given: the requested URL as the engine resolved it,
// and the URL of the view's current document, the one that was last committed (not one still loading).
using NewWindowCallback = std::function<void(std::string url, std::string document_url)>;

struct WebViewSettings {
  std::string url;
  bool transparent = false;
  Rgba8 background{0, 0, 0, 255};
  std::string init_script;  // runs at the creation of every top-level document, before the page's scripts
  IpcCallback on_ipc;
  StartPageRetry retry_start_page;  // empty: never retried
  NewWindowCallback on_new_window;  // empty: requests are dropped
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Queued for the page's top-level document; returns at once, errors ignored.
  virtual void evaluate_script(const std::string& script) = 0;
};

}  // namespace qirano
