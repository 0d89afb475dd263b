// Raw RGBA images: rows top to bottom, 4 bytes per pixel (R, G, B, A), alpha not premultiplied.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qirano {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // exactly width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

// A square image from raw bytes; nothing unless the length is exactly size * size * 4.
inline std::optional<RgbaImage> square_rgba_image(std::uint32_t size, std::vector<std::uint8_t> bytes) {
  if (bytes.size() != static_cast<std::uint64_t>(size) * size * 4) return std::nullopt;
  return RgbaImage{size, size, std::move(bytes)};
}

}  // namespace qirano
