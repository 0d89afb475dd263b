// The platform this build runs on: windows, loop, web views, tray and hot key, and the URL opener.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/url_opener.h"

namespace qirano {

// Call on the main thread before anything else touches the windowing system.
std::unique_ptr<Platform> make_native_platform();
std::unique_ptr<UrlOpener> make_native_url_opener();

}  // namespace qirano
