// The settings check every web view port relies on: done once here, before a port is called.
#include "platform/web_view.h"

namespace qirano {

std::optional<std::string> web_view_settings_fault(const WebViewSettings& settings) {
  if (settings.url.empty()) return "the start URL is empty";
  if (settings.url.find('\0') != std::string::npos) return "the start URL holds a NUL character";
  if (settings.init_script.find('\0') != std::string::npos) return "the start-up script holds a NUL character";
  return std::nullopt;
}

}  // namespace qirano
