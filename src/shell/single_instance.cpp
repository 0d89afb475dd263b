#include "shell/single_instance.h"

namespace qirano {

InstanceRole claim_single_instance(InstanceLock& lock, const std::function<void(std::chrono::milliseconds)>& pause) {
  if (lock.try_lock()) return InstanceRole::Primary;
  bool asked = lock.send_show_request();
  for (int step = 0; step < INSTANCE_WAIT_STEPS; ++step) {
    if (asked) {
      const ShowReply reply = lock.wait_for_reply(INSTANCE_WAIT_STEP);
      if (reply == ShowReply::Shown) return InstanceRole::Forwarded;
      asked = reply == ShowReply::Pending;
    } else {
      pause(INSTANCE_WAIT_STEP);
      // The holder may only now be listening (it took the lock a moment ago), or a new one may have taken over.
      asked = lock.send_show_request();
    }
    if (lock.try_lock()) return InstanceRole::Primary;
  }
  return InstanceRole::Unlocked;
}

}  // namespace qirano
