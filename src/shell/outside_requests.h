// Requests from outside the shell's windows take the road of the tray's items: the system asking the shell to
// end is the quit item, a second start asking it to come forward is the open item.
#pragma once

#include "platform/event_loop.h"

namespace qirano {

// Posts Quit: the backend is stopped and the process exits with status 0. False once the loop has ended.
bool post_end_request(const LoopProxy& proxy);
// Posts ShowDesktop: the desktop window is shown, restored and focused. False once the loop has ended.
bool post_show_request(const LoopProxy& proxy);

}  // namespace qirano
