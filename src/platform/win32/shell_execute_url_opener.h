// Opens URLs with the handler Windows has for them, through ShellExecuteW.
#pragma once

#include "platform/url_opener.h"

namespace qirano {

class ShellExecuteUrlOpener : public UrlOpener {
 protected:
  bool launch(const std::string& url) override;
};

}  // namespace qirano
