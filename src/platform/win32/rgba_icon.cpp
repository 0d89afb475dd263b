// Icons from RGBA pixels through a top-down 32-bit DIB section and an all-zero mask.
#include "platform/win32/rgba_icon.h"

#include <cstring>
#include <vector>

namespace qirano {

IconHandle make_rgba_icon(const RgbaImage& image) {
  if (!is_well_formed(image) || image.width > 1024 || image.height > 1024) return {};
  const auto width = static_cast<LONG>(image.width);
  const auto height = static_cast<LONG>(image.height);

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = width;
  header.bV5Height = -height;  // top-down rows, as the image has them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  BitmapHandle colour(
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!colour || bits == nullptr) return {};
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* in = image.pixels.data();
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    out[i + 0] = in[i + 2];  // B
    out[i + 1] = in[i + 1];  // G
    out[i + 2] = in[i + 0];  // R
    out[i + 3] = in[i + 3];  // A
  }
  GdiFlush();

  // With an alpha channel in the colour bitmap, the mask only has to exist: all zero, nothing masked out.
  const std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((width + 15) / 16 * 2) * image.height, 0);
  BitmapHandle mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
  if (!mask) return {};

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = colour.get();
  // CreateIconIndirect copies both bitmaps; ours are released when this returns.
  return IconHandle(CreateIconIndirect(&info));
}

}  // namespace qirano
