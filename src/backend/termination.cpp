/*
 * Stops the backend process recorded by launch_backend; exchanging backend_pid with 0 means only
 * one caller acts per launch.
 */
#include "backend/termination.h"

#include "backend/backend_pid.h"
#include "diagnostics/debug_log.h"

namespace qirano {

void stop_backend(ProcessPort& processes) {
  const std::uint32_t pid = backend_pid.exchange(0);
  if (pid == 0) return;
  debug_log("backend: stopping pid ", pid, " with everything it started");
  processes.stop_tree(pid);
}

}  // namespace qirano
