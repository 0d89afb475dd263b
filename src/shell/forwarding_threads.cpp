#include "shell/forwarding_threads.h"

#include <system_error>
#include <thread>

namespace qirano {

std::optional<Error> start_detached_thread(ThreadBody body) {
  try {
    std::thread(std::move(body)).detach();
    return std::nullopt;
  } catch (const std::system_error& error) {
    // The standard library reports the errno of pthread_create here.
    return Error::native(ErrorCategory::Errno, error.code().value(), error.code().message());
  }
}

void forward_hot_key_notices(BlockingQueue<HotKeyNotice>& notices, const LoopProxy& proxy) {
  // Only one hot key is ever registered, so the id is not examined.
  while (auto notice = notices.receive()) {
    if (notice->pressed) (void)proxy.post(ToggleDesktop{});
  }
}

}  // namespace qirano
