// The image checks every tray port relies on: done once here, before a port is called.
#include "platform/tray.h"

namespace qirano {

bool TrayIcon::set_image(const RgbaImage& image) { return is_well_formed(image) && apply_image(image); }

Result<std::unique_ptr<TrayIcon>> TrayKit::create_tray_icon(const std::string& tooltip, const RgbaImage& image) {
  if (!is_well_formed(image)) return Result<std::unique_ptr<TrayIcon>>::failure("the tray image is not RGBA");
  return make_tray_icon(tooltip, image);
}

}  // namespace qirano
