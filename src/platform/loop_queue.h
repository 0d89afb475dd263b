// The queue behind an event loop's proxies: a thread-safe FIFO of loop events, handed to the loop one at a time.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/event_loop.h"

namespace qirano {

// Shared by every proxy and by the windows (close requests). A port says how the main thread is woken
// (request_wake) and calls deliver_one from that wake; each wake hands over one event, in posting order, so the
// platform's own work interleaves with a long burst of posts.
class LoopQueue : public EventSink {
 public:
  bool post(UserEvent event) override { return push(LoopEvent{std::move(event)}); }
  // Thread-safe and never blocks; false once the loop has ended.
  bool push(LoopEvent event);
  // Main thread: who receives delivered events; nothing pending is delivered while unset.
  void set_receiver(std::function<void(LoopEvent)> receiver);
  // From now on every push fails; pending events are dropped.
  void end();

 protected:
  // Asks for deliver_one to be called on the main thread soon. Called with the queue's lock held, and only while no
  // wake is outstanding; false when that cannot be done now: the events then wait for the next push.
  virtual bool request_wake() = 0;
  // Main thread, from the port's wake: hands the oldest event to the receiver. A wake that comes while the receiver
  // runs (a nested loop of the platform's, a system move or a menu) delivers nothing; the receiver's return sees to
  // the rest. True when more events wait and the wake stays armed: the port delivers again (or keeps its wake);
  // false when the wake is spent.
  bool deliver_one();
  // For a port whose wake went by without deliver_one (it could not keep its wake armed).
  void wake_spent();

 private:
  void wake_locked();

  std::mutex mutex_;
  std::deque<LoopEvent> pending_;
  bool ended_ = false;
  bool wake_armed_ = false;                  // a wake is on its way
  bool delivering_ = false;                  // the receiver runs
  std::function<void(LoopEvent)> receiver_;  // main thread only
};

}  // namespace qirano
