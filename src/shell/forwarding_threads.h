// The two forwarding threads of start-up and how a detached thread is started without throwing.
#pragma once

#include <functional>
#include <optional>

#include "platform/blocking_queue.h"
#include "platform/event_loop.h"
#include "platform/hot_key.h"
#include "types/result.h"

namespace qirano {

using ThreadBody = std::function<void()>;
// Starts `body` on a detached thread; the error when no thread could be started.
using ThreadStarter = std::function<std::optional<Error>(ThreadBody body)>;
std::optional<Error> start_detached_thread(ThreadBody body);

// Runs until the queue closes: each press posts ToggleDesktop, releases post nothing.
void forward_hot_key_notices(BlockingQueue<HotKeyNotice>& notices, const LoopProxy& proxy);

}  // namespace qirano
