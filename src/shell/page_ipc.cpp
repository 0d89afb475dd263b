#include "shell/page_ipc.h"

#include <memory>

#if __has_include("bridge/ipc_dispatcher.h")
#include "bridge/ipc_dispatcher.h"
#define QIRANO_HAS_IPC_DISPATCHER 1
#endif

namespace qirano {

IpcCallback make_ipc_callback(LoopProxy proxy, UrlOpener& opener) {
#ifdef QIRANO_HAS_IPC_DISPATCHER
  // The web view copies its callback; the dispatcher is shared by those copies.
  auto dispatcher = std::make_shared<IpcDispatcher>(std::move(proxy), opener);
  return [dispatcher](std::string text, std::string page_url) {
    dispatcher->handle_ipc_message(std::move(text), page_url);
  };
#else
  // Until the dispatcher is built, page messages are dropped.
  (void)proxy;
  (void)opener;
  return [](std::string, std::string) {};
#endif
}

}  // namespace qirano
