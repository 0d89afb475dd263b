// The compiled-in default icon images.
#pragma once

#include "platform/image.h"

namespace qirano {

const RgbaImage& default_window_image();  // 64 x 64
const RgbaImage& default_tray_image();    // 32 x 32

}  // namespace qirano
