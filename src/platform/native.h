// The ports of the platform this build runs on: all that main() needs, so that it names no platform class.
#pragma once

#include <memory>
#include <string_view>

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

// Where the debug log writes: one finished line in one piece (lines of several threads never interleave), errors
// dropped; and whether that place is a terminal someone watches.
void write_native_debug_line(std::string_view line);
bool native_debug_sink_is_terminal();

}  // namespace qirano
