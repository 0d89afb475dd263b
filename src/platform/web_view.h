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

class WebView;

// Why the engine process that renders a view's page went away.
enum class PageProcessEnd {
  Crashed,      // it failed
  OutOfMemory,  // the engine or the system ended it for the memory it used
  Requested,    // it was ended on purpose through the engine's interface: not a fault
};

// Called on the main thread, once per view, when its page process has ended; the view shows nothing of the page
// until it loads again. `view` may be used (load_start_url) from inside the call.
using ProcessEndCallback = std::function<void(WebView& view, PageProcessEnd end)>;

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
  bool developer_tools = false;  // the engine's inspector; on only while debugging (QIRANO_DEBUG=1)
  ProcessEndCallback on_process_ended;
  // A view of the same platform whose engine process this one shares where the engine allows it; its own
  // script, secret and message handler stay apart. Null: a process of its own.
  WebView* share_process_with = nullptr;
  StartPageRetry retry_start_page;  // empty: never retried
  NewWindowCallback on_new_window;  // empty: requests are dropped
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Queued for the page's top-level document; returns at once, errors ignored.
  virtual void evaluate_script(const std::string& script) = 0;
  // Loads the start URL again, so the document-start script runs again; the window is left as it is.
  virtual void load_start_url() = 0;
};

}  // namespace qirano
