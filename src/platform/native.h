// The ports of the platform this build runs on: all that main() needs, so that it names no platform class.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/host_paths.h"
#include "platform/instance_lock.h"
#include "platform/platform.h"
#include "platform/port_owner.h"
#include "platform/process.h"
#include "platform/url_opener.h"

namespace qirano {

// Windows, loop, web views, tray and hot key. Call on the main thread before anything else touches the
// windowing system.
std::unique_ptr<Platform> make_native_platform();
std::unique_ptr<UrlOpener> make_native_url_opener();
// Call before any thread exists: the process port also sets up what ends the backend with the shell however the
// shell ends (Linux: a guardian process forked here; it then runs unguarded if that fails).
std::unique_ptr<ProcessPort> make_native_process_port();
std::unique_ptr<HostPaths> make_native_host_paths();
// Who listens on a loopback port (Linux: /proc/net/tcp and tcp6; Windows: the TCP tables with owning processes).
std::unique_ptr<PortOwners> make_native_port_owners();

// Nothing when the web engine the views need is installed on this machine; otherwise why not. Windows: asks the
// WebView2 loader beside the executable for an installed runtime, without starting it. Linux: the engine is part
// of the build, so always nothing. Call before anything is started.
std::optional<Error> native_web_engine_missing();
// Tells the user that the web engine is missing and asks whether to open the page it is downloaded from; opens it
// with the system's handler when they accept, before returning. Returns once they have answered. Windows: a Yes/No
// box; Linux: nothing.
void offer_native_web_engine();

// The single-instance lock for this user and session (Linux: user and display).
std::unique_ptr<InstanceLock> make_native_instance_lock();

// Main thread, once the event loop exists. From then on the system's requests to end the process (Linux:
// SIGTERM, SIGINT, SIGHUP; Windows: WM_ENDSESSION and console control events) no longer end it at once: each
// runs `on_request` on the main thread, inside the loop, where it can end the process the orderly way.
void watch_native_end_requests(const std::function<void()>& on_request);

// Main thread, after the platform has connected to the display. When that connection breaks the toolkit ends
// the process from wherever it noticed; `last_action` runs first, on that thread, once.
void on_native_display_lost(std::function<void()> last_action);

// Where the debug log writes: one finished line in one piece (lines of several threads never interleave), errors
// dropped; and whether that place is a terminal someone watches.
void write_native_debug_line(std::string_view line);
bool native_debug_sink_is_terminal();

}  // namespace qirano
