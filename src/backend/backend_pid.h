// The id of the backend process this shell started, or 0: the one process-wide slot shared across threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace qirano {

extern std::atomic<std::uint32_t> backend_pid;

}  // namespace qirano
