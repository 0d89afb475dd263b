// One shell per user and session: a later start asks the running one to come forward instead of starting.
#pragma once

#include <chrono>
#include <functional>

#include "platform/instance_lock.h"

namespace qirano {

enum class InstanceRole {
  Primary,    // this process holds the lock: start as usual and serve requests
  Forwarded,  // the running shell took the request to show its desktop window: exit with status 0
  Unlocked,   // a holder neither answered nor ended in time: start as usual, without the lock
};

// The running shell answers within moments unless it is still starting or already ending. One wait of at most
// 12 s covers both (2 s for an answer, then up to 10 s for the lock): an answer at any point means it runs, a
// freed lock means it has ended. Starting without the lock after that is better than leaving no shell at all.
inline constexpr std::chrono::milliseconds INSTANCE_WAIT_STEP{100};
inline constexpr int INSTANCE_WAIT_STEPS = 120;

// Decides this start's role before anything else is touched. `pause` waits one step when no request is open.
InstanceRole claim_single_instance(InstanceLock& lock, const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace qirano
