/*
 * Each call posts one event to the loop and returns post's result.
 */
#include "shell/outside_requests.h"

namespace qirano {

bool post_end_request(const LoopProxy& proxy) { return proxy.post(Quit{}); }

bool post_show_request(const LoopProxy& proxy) { return proxy.post(ShowDesktop{}); }

}  // namespace qirano
