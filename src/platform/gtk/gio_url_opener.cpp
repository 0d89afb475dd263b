// URL opener on GIO: the desktop's default handler for the URI, started without any shell.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/native.h"
#include "platform/gtk/gobject_ptr.h"

namespace qirano {

namespace {

class GioUrlOpener final : public UrlOpener {
 public:
  bool open_url(const std::string& url) override {
    // A NUL inside would silently cut the URL short; hand over exactly what was given or nothing.
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    GError* raw_error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
    gtk::GErrorPtr error(raw_error);
    return launched;
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_native_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace qirano
