// Forwards a tunnel request to the backend off the main thread and hands the reply to both pages.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "backend/http_client.h"
#include "platform/event_loop.h"

namespace qirano {

// Whether a tunnel request is under way: one per shell, shared with the worker that runs it.
using TunnelInProgress = std::shared_ptr<std::atomic<bool>>;

// Starts one detached worker and returns at once, unless a request of `in_progress` is still under way: then
// nothing starts (a second click while the backend works on the first asks nothing more of it). A worker that
// cannot be started is dropped. True when a worker started.
bool start_tunnel_worker(LoopProxy proxy, const TunnelInProgress& in_progress,
                         std::string_view base_url = BACKEND_BASE_URL);

// The worker's body: posts RunPageScript with the reply, or nothing on any failure.
void tunnel_worker(const LoopProxy& proxy, std::string_view base_url = BACKEND_BASE_URL);

}  // namespace qirano
