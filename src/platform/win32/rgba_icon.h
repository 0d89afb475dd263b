// Icons from RGBA pixels: the one conversion the window and tray ports share.
#pragma once

#include "platform/win32/win32_handles.h"
#include "types/image.h"

namespace qirano {

// A 32-bit icon of the image's size, rows top to bottom, RGBA turned into the BGRA Windows expects and the alpha
// channel kept (not premultiplied, as icons want it). Empty when the image is not well-formed or the system
// refused.
IconHandle make_rgba_icon(const RgbaImage& image);

}  // namespace qirano
