// Lost X display: runs a last action in Xlib's I/O error handler before GDK's own handler ends the process.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/native.h"

namespace qirano {
namespace {

// Xlib keeps one process-wide I/O error handler and calls it with no user data, so these two must be global.
std::function<void()>* last_action_on_loss = nullptr;
XIOErrorHandler toolkit_handler = nullptr;
std::atomic<bool> loss_handled{false};

int on_io_error(Display* display) {
  if (!loss_handled.exchange(true) && last_action_on_loss) (*last_action_on_loss)();
  // GDK's handler ends the process; Xlib would end it too if no handler did.
  if (toolkit_handler) return toolkit_handler(display);
  _exit(1);
}

}  // namespace

void on_native_display_lost(std::function<void()> last_action) {
  delete last_action_on_loss;
  last_action_on_loss = new std::function<void()>(std::move(last_action));
  XIOErrorHandler previous = XSetIOErrorHandler(&on_io_error);
  if (previous != &on_io_error) toolkit_handler = previous;
}

}  // namespace qirano
