// How WebKitGTK's load-failed errors map to the shell's kinds of page load failure.
#include "platform/gtk/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace qirano::gtk {

PageLoadFailure classify_load_failure(const GError* error) {
  if (!error) return PageLoadFailure::Other;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      // What the network process reports for a loopback server that is not there yet: refused when nothing
      // listens; CONNECTION_CLOSED ("reset by peer") when it resets; PARTIAL_INPUT ("terminated unexpectedly")
      // when it closes before sending a response; TIMED_OUT when the connection times out.
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
      case G_IO_ERROR_TIMED_OUT: return PageLoadFailure::NotAnswering;
      case G_IO_ERROR_CANCELLED: return PageLoadFailure::Cancelled;
      default: return PageLoadFailure::Other;
    }
  }
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
    return PageLoadFailure::Cancelled;
  }
  return PageLoadFailure::Other;
}

}  // namespace qirano::gtk
