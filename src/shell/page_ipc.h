// The IPC callback each web view gets: its own proxy copy in front of the message dispatcher.
#pragma once

#include "platform/event_loop.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"

namespace qirano {

IpcCallback make_ipc_callback(LoopProxy proxy, UrlOpener& opener);

}  // namespace qirano
