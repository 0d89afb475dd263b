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

struct WebViewSettings {
  std::string url;
  bool transparent = false;
  Rgba8 background{0, 0, 0, 255};
  std::string init_script;  // runs at the creation of every top-level document, before the page's scripts
  IpcCallback on_ipc;
  bool developer_tools = false;  // the engine's inspector; on only while debugging (QIRANO_DEBUG=1)
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Queued for the page's top-level document; returns at once, errors ignored.
  virtual void evaluate_script(const std::string& script) = 0;
};

}  // namespace qirano
