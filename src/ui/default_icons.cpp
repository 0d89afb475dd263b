// The default icon images, built once from the byte arrays that the build generates out of assets/.
#include "ui/default_icons.h"

#include <cstdint>
#include <iterator>

namespace qirano {

namespace default_icon_data {
extern const std::uint8_t WINDOW_64[64 * 64 * 4];
extern const std::uint8_t TRAY_32[32 * 32 * 4];
}  // namespace default_icon_data

namespace {

template <std::uint32_t Size>
RgbaImage square_image(const std::uint8_t (&bytes)[Size * Size * 4]) {
  return RgbaImage{Size, Size, {std::begin(bytes), std::end(bytes)}};
}

}  // namespace

const RgbaImage& default_window_image() {
  static const RgbaImage image = square_image<64>(default_icon_data::WINDOW_64);
  return image;
}

const RgbaImage& default_tray_image() {
  static const RgbaImage image = square_image<32>(default_icon_data::TRAY_32);
  return image;
}

}  // namespace qirano
