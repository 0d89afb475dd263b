// Plain-colour stand-ins for the default icon images until the drawn artwork is in place.
#include <cstdint>
#include <vector>

#include "ui/default_icons.h"

namespace qirano {
namespace {

RgbaImage plain_square(std::uint32_t size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0xF7;
    pixels[i + 1] = 0xF7;
    pixels[i + 2] = 0xF9;
    pixels[i + 3] = 0xFF;
  }
  return RgbaImage{size, size, std::move(pixels)};
}

}  // namespace

const RgbaImage& default_window_image() {
  static const RgbaImage image = plain_square(64);
  return image;
}

const RgbaImage& default_tray_image() {
  static const RgbaImage image = plain_square(32);
  return image;
}

}  // namespace qirano
