// Raw RGBA images and colours: rows top to bottom, 4 bytes per pixel (R, G, B, A), alpha not premultiplied.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qirano {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba8&) const = default;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // exactly width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

// At least one pixel, and exactly four bytes for each.
inline bool is_well_formed(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<std::uint64_t>(image.width) * image.height * 4;
}

// A square image from raw bytes; nothing unless the length is exactly size * size * 4.
inline std::optional<RgbaImage> square_rgba_image(std::uint32_t size, std::vector<std::uint8_t> bytes) {
  if (bytes.size() != static_cast<std::uint64_t>(size) * size * 4) return std::nullopt;
  return RgbaImage{size, size, std::move(bytes)};
}

}  // namespace qirano
