// Opens a URL with the system's handler for it, never through a command interpreter.
#pragma once

#include <string>

namespace qirano {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // The URL is handed over exactly as given; false when it is empty or holds a NUL (which would cut it short
  // on the way), or when the handler could not be started.
  bool open_url(const std::string& url) {
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    return launch(url);
  }

 protected:
  // Called with a non-empty URL without NUL characters.
  virtual bool launch(const std::string& url) = 0;
};

}  // namespace qirano
