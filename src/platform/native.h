// The ports of the platform this build runs on: all that main() needs, so that it names no platform class.
#pragma once

#include <memory>

#include "platform/host_paths.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/url_opener.h"

namespace qirano {

// Windows, loop, web views, tray and hot key. Call on the main thread before anything else touches the
// windowing system.
std::unique_ptr<Platform> make_native_platform();
std::unique_ptr<UrlOpener> make_native_url_opener();
std::unique_ptr<ProcessPort> make_native_process_port();
std::unique_ptr<HostPaths> make_native_host_paths();

}  // namespace qirano
