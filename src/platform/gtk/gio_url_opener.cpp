// URL opener on GIO: the desktop's default handler for the URI, started without any shell.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/native.h"

namespace qirano {

namespace {

class GioUrlOpener final : public UrlOpener {
 public:
 protected:
  bool launch(const std::string& url) override {
    gtk::GErrorPtr error;
    return g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.put());
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_native_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace qirano
