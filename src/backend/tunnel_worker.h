// Forwards a tunnel request to the backend off the main thread and hands the reply to both pages.
#pragma once

#include <string>
#include <string_view>

#include "backend/http_client.h"
#include "platform/event_loop.h"

namespace qirano {

// Starts one detached worker and returns at once. A worker that cannot be started is dropped.
void start_tunnel_worker(LoopProxy proxy, std::string_view base_url = BACKEND_BASE_URL);

// The worker's body: posts RunPageScript with the reply, or nothing on any failure.
void tunnel_worker(const LoopProxy& proxy, std::string_view base_url = BACKEND_BASE_URL);

}  // namespace qirano
