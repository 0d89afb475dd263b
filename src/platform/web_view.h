// Web view port: one page in a window, a top-frame document-start script, posted messages and script evaluation.
#pragma once

#include <cstdint>
#include <functional>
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
