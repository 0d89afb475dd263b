#include "backend/termination.h"

#include "backend/backend_pid.h"

namespace qirano {

void stop_backend(ProcessPort& processes) {
  const std::uint32_t pid = backend_pid.exchange(0);
  if (pid == 0) return;
  processes.stop_tree(pid);
}

}  // namespace qirano
