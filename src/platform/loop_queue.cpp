// The queue behind an event loop's proxies: a thread-safe FIFO of loop events, handed to the loop one at a time.
#include "platform/loop_queue.h"

#include <optional>
#include <utility>

namespace qirano {

bool LoopQueue::push(LoopEvent event) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  pending_.push_back(std::move(event));
  wake_locked();
  return true;
}

void LoopQueue::wake_locked() {
  if (wake_armed_) return;
  wake_armed_ = request_wake();
}

void LoopQueue::set_receiver(std::function<void(LoopEvent)> receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = std::move(receiver);
  if (receiver_ && !pending_.empty()) wake_locked();
}

void LoopQueue::end() {
  std::deque<LoopEvent> dropped;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  ended_ = true;
  dropped.swap(pending_);
}

bool LoopQueue::deliver_one() {
  std::optional<LoopEvent> event;
  {
    std::lock_guard lock(mutex_);
    if (delivering_ || !receiver_ || pending_.empty()) {
      wake_armed_ = false;
      return false;
    }
    event = std::move(pending_.front());
    pending_.pop_front();
    delivering_ = true;
  }
  receiver_(std::move(*event));
  std::lock_guard lock(mutex_);
  delivering_ = false;
  // A wake that came while the receiver ran found it busy: this one goes on for the rest.
  wake_armed_ = receiver_ && !pending_.empty();
  return wake_armed_;
}

void LoopQueue::wake_spent() {
  std::lock_guard lock(mutex_);
  wake_armed_ = false;
}

}  // namespace qirano
