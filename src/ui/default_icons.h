// The compiled-in default images of the window and tray icons: the friendly face of the app.
#pragma once

#include "types/image.h"

namespace qirano {

// 64 x 64: both windows at creation, and the fallback when an icon change brings no usable image.
const RgbaImage& default_window_image();

// 32 x 32: the tray icon at creation.
const RgbaImage& default_tray_image();

}  // namespace qirano
