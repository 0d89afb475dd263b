/*
 * Runs one tunnel request at a time on a detached thread. The in_progress flag is set before the
 * thread starts and is cleared when the thread's work ends, whatever the outcome, or at once if no
 * thread could be made.
 */
#include "backend/tunnel_worker.h"

#include <system_error>
#include <thread>

#include "backend/compact_json.h"
#include "bridge/page_scripts.h"
#include "diagnostics/debug_log.h"

namespace qirano {

void tunnel_worker(const LoopProxy& proxy, std::string_view base_url) {
  // Any failed request returns before posting, so the pages hear nothing.
  const auto reply = post_tunnel_start(base_url);
  if (!reply) return debug_log("tunnel: no usable reply; the pages are not told");
  // A closed loop drops it.
  const bool posted = proxy.post(RunPageScript{tunnel_update_script(compact_json_text(*reply))});
  debug_log("tunnel: ", posted ? "reply handed to both pages" : "reply dropped, the event loop has ended");
}

bool start_tunnel_worker(LoopProxy proxy, const TunnelInProgress& in_progress, std::string_view base_url) {
  if (in_progress->exchange(true)) {
    debug_log("tunnel: a request is still under way; no second one is made");
    return false;
  }
  try {
    // The lambda holds its own copies of the shared flag and of the URL, so both outlive the
    // caller's.
    std::thread([proxy = std::move(proxy), url = std::string(base_url), in_progress] {
      tunnel_worker(proxy, url);
      in_progress->store(false);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread, no request: nothing reaches the pages, as with any other tunnel failure.
    in_progress->store(false);
    debug_log("tunnel: no worker thread could be started; no request made");
    return false;
  }
}

}  // namespace qirano
