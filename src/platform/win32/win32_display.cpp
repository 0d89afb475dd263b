// Display loss on Windows: nothing to watch, as a Win32 program holds no connection to a display server.
#include "platform/native.h"

namespace qirano {

// The window manager and the desktop are part of the system itself and cannot go away under a running program;
// the end of the user's session arrives as WM_ENDSESSION instead (watch_native_end_requests).
void on_native_display_lost(std::function<void()>) {}

}  // namespace qirano
