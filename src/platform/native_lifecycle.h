// How this build's platform reports the process's own end: the system asking it to end, and a lost display.
#pragma once

#include <functional>
#include <memory>

#include "platform/instance_lock.h"

namespace qirano {

// Main thread, once the event loop exists. From then on the system's requests to end the process (Linux:
// SIGTERM, SIGINT, SIGHUP; Windows: WM_ENDSESSION and console control events) no longer end it at once: each
// runs `on_request` on the main thread, inside the loop, where it can end the process the orderly way.
void watch_native_end_requests(const std::function<void()>& on_request);

// Main thread, after the platform has connected to the display. When that connection breaks the toolkit ends
// the process from wherever it noticed; `last_action` runs first, on that thread, once.
void on_native_display_lost(std::function<void()> last_action);

// The single-instance lock for this user and session (Linux: user and display).
std::unique_ptr<InstanceLock> make_native_instance_lock();

}  // namespace qirano
