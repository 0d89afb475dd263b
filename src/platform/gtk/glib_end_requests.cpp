// End requests on the GLib main loop: SIGTERM, SIGINT and SIGHUP become a callback on the main thread.
#include <glib-unix.h>
#include <signal.h>

#include "platform/native.h"

namespace qirano {

void watch_native_end_requests(const std::function<void()>& on_request) {
  // GLib's own handler only wakes the main context; the callback runs there, as an ordinary source.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal_number,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_CONTINUE;
        },
        new std::function<void()>(on_request), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
}

}  // namespace qirano
