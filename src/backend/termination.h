// Stopping the backend this shell started.
#pragma once

#include "platform/process.h"

namespace qirano {

// Takes backend_pid (leaving 0) and, when it held an id, stops that process with everything it started and
// waits. Safe to call any number of times from any thread: only the first call after a launch acts.
void stop_backend(ProcessPort& processes);

}  // namespace qirano
