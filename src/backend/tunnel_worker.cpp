#include "backend/tunnel_worker.h"

#include <system_error>
#include <thread>

#include "backend/compact_json.h"
#include "bridge/page_scripts.h"

namespace qirano {

void tunnel_worker(const LoopProxy& proxy, std::string_view base_url) {
  const auto reply = post_tunnel_start(base_url);
  if (!reply) return;
  proxy.post(RunPageScript{tunnel_update_script(compact_json_text(*reply))});  // a closed loop drops it
}

void start_tunnel_worker(LoopProxy proxy, std::string_view base_url) {
  try {
    std::thread([proxy = std::move(proxy), url = std::string(base_url)] { tunnel_worker(proxy, url); }).detach();
  } catch (const std::system_error&) {
    // No thread, no request: nothing reaches the pages, as with any other tunnel failure.
  }
}

}  // namespace qirano
