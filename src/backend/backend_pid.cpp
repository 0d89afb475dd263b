/*
 * Defines the process-wide backend id, starting at 0: none started.
 */
#include "backend/backend_pid.h"

namespace qirano {

std::atomic<std::uint32_t> backend_pid{0};

}  // namespace qirano
