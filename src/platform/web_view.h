// Web view port: one page in a window, a top-frame document-start script, posted messages and script evaluation.
#pragma once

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

struct WebViewSettings {
  std::string url;  // loaded at once; never empty and never holding a NUL (checked before a port sees it)
  bool transparent = false;
  Rgba8 background{0, 0, 0, 255};  // shown wherever the page paints nothing and before its first frame
  std::string init_script;         // runs at the creation of every top-level document, before the page's scripts
  IpcCallback on_ipc;
  bool developer_tools = false;  // the engine's inspector; on only while debugging (QIRANO_DEBUG=1)
};

// Nothing wrong with the settings, or what is: a URL that is empty or holds a NUL, an init script with a NUL
// (neither could reach an engine unchanged).
std::optional<std::string> web_view_settings_fault(const WebViewSettings& settings);

class WebView {
 public:
  virtual ~WebView() = default;
  // Queued for the page's top-level document; returns at once, errors ignored.
  virtual void evaluate_script(const std::string& script) = 0;
};

}  // namespace qirano
