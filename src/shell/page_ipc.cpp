#include "shell/page_ipc.h"

#include <memory>

#include "bridge/ipc_dispatcher.h"

namespace qirano {

IpcCallback make_ipc_callback(LoopProxy proxy, UrlOpener& opener) {
  // The web view may copy its callback; the copies share one dispatcher.
  auto dispatcher = std::make_shared<IpcDispatcher>(std::move(proxy), opener);
  return [dispatcher](const std::string& text, const std::string& page_url) {
    dispatcher->handle_ipc_message(text, page_url);
  };
}

}  // namespace qirano
