// Opens a URL with the system's handler for it, never through a command interpreter.
#pragma once

#include <string>

namespace qirano {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // The URL is handed over exactly as given; false when the handler could not be started.
  virtual bool open_url(const std::string& url) = 0;
};

}  // namespace qirano
