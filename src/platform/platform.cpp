// The creation checks every platform relies on: done once here, before a port is called.
#include "platform/platform.h"

#include <utility>

namespace qirano {

Result<std::unique_ptr<Window>> Platform::create_window(EventLoop& loop, const WindowAttributes& attributes) {
  return make_window(loop, checked_window_attributes(attributes));
}

Result<std::unique_ptr<WebView>> Platform::create_web_view(Window& window, WebViewSettings settings) {
  if (auto fault = web_view_settings_fault(settings)) return Result<std::unique_ptr<WebView>>::failure(*fault);
  return make_web_view(window, std::move(settings));
}

}  // namespace qirano
