// Web view port: one page in a window, a top-frame document-start script, posted messages and script evaluation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "types/image.h"

namespace qirano {

// What a port must give the pages, and what the core relies on.
//
// Page side. Before any script of a top-level document runs, the port defines `window.ipc.postMessage(text)`
// in that document, in the top frame only: frames and other script worlds get no working `window.ipc`, and
// nothing a page does later (replacing `window.ipc`, the engine's own messaging objects or `postMessage`) lets
// it post through another path. Every string passed to postMessage reaches `on_ipc` exactly, byte for byte, NUL
// characters included; anything that is not a string is dropped. The bridge script in `init_script` runs right
// after the port's own definition and is the only caller the shell puts there.
//
// Posting document. `on_ipc` receives the URL of the top-level document that called postMessage, as that
// document's own address when its scripts started, not the view's current address: a message posted while the
// view is already loading another page names the page that posted it. The dispatcher decides trust from it.
//
// Threads. Creation, evaluate_script and every call of `on_ipc` happen on the main thread, one at a time.
//
// Failure. Creation reports its cause; afterwards nothing reaches the core: a page that does not load, a
// script that throws or an engine process that goes away is the port's own business.
//
// Lifetime. The view fills its window's client area and follows its size; it is released before its window.

// Called on the main thread with the exact posted text and the URL of the top-level document that posted it.
using IpcCallback = std::function<void(std::string text, std::string page_url)>;

class WebView;

// Why the engine process that renders a view's page went away.
enum class PageProcessEnd {
  Crashed,       // it failed
  OutOfMemory,   // the engine or the system ended it for the memory it used
  Requested,     // it was ended on purpose through the engine's interface: not a fault
  Unresponsive,  // its page stopped answering for several seconds in a row, and the port ended it
};

// Called on the main thread, once per view, when its page process has ended; the view shows nothing of the page
// until it loads again. `view` may be used (load_start_url) from inside the call. Views that shared the process
// are called one after another once the engine has told them all, each after the view it shares with, so a
// reload from inside the call brings the views back in one new process again.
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
// Asked on the main thread right before each such load again: false means that try is not made and counts as one
// more failure of a server that does not answer (the retry is asked for the next delay, as after a failure).
using StartPageGate = std::function<bool()>;

// A page's request for a new window or view (a target="_blank" link, window.open, a link followed with the
// middle button or Ctrl or Shift), or a top-level navigation of a page to another origin that the view refused
// and hands on as one (see top_level_navigation_verdict).
struct NewWindowRequest {
  std::string url;            // the requested URL as the engine resolved it
  std::string document_url;   // the view's current document: the one last committed, not one still loading
  bool user_gesture = false;  // the engine says it followed a click or a key press
  // The address of the frame that asked, where the engine says which one did (WebView2); nothing where it does
  // not (WebKitGTK).
  std::optional<std::string> frame_url;
};

// Called on the main thread once for every such request, which the view never turns into a window or view of
// its own, whatever the callback does; a script need not have a user gesture.
using NewWindowCallback = std::function<void(NewWindowRequest request)>;

struct WebViewSettings {
  std::string url;  // loaded at once; never empty and never holding a NUL (checked before a port sees it)
  bool transparent = false;
  Rgba8 background{0, 0, 0, 255};  // shown wherever the page paints nothing and before its first frame
  std::string init_script;         // runs at the creation of every top-level document, before the page's scripts
  IpcCallback on_ipc;
  bool developer_tools = false;  // the engine's inspector; on only while debugging (QIRANO_DEBUG=1)
  ProcessEndCallback on_process_ended;
  // A view of the same platform whose engine process this one shares where the engine allows it; its own
  // script, secret and message handler stay apart. Null: a process of its own.
  WebView* share_process_with = nullptr;
  StartPageRetry retry_start_page;     // empty: never retried
  StartPageGate may_retry_start_page;  // empty: every try is made
  NewWindowCallback on_new_window;     // empty: requests are dropped
};

// Nothing wrong with the settings, or what is: a URL that is empty or holds a NUL, an init script with a NUL
// (neither could reach an engine unchanged).
std::optional<std::string> web_view_settings_fault(const WebViewSettings& settings);

class WebView {
 public:
  virtual ~WebView() = default;
  // Queued for the page's top-level document; returns at once, errors ignored.
  virtual void evaluate_script(const std::string& script) = 0;
  // Loads the start URL again, so the document-start script runs again; the window is left as it is. A load
  // that the engine neither commits nor fails within a few seconds (one lost with a process that went away) is
  // issued once more, as part of the same call.
  virtual void load_start_url() = 0;
};

}  // namespace qirano
