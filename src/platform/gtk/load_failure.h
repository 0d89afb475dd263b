// How WebKitGTK's load-failed errors map to the shell's kinds of page load failure.
#pragma once

#include <glib.h>

#include "platform/web_view.h"

namespace qirano::gtk {

PageLoadFailure classify_load_failure(const GError* error);

}  // namespace qirano::gtk
