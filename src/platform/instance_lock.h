// Single-instance port: one lock per user and session, and a request channel to the shell that holds it.
#pragma once

#include <chrono>
#include <functional>

namespace qirano {

// What came back for a request to show the desktop window.
enum class ShowReply {
  Shown,    // the holder took the request
  Pending,  // no answer yet
  Gone,     // no request is open: none was sent, or the holder closed it unanswered (it is ending)
};

// Every call but serve() may run before the event loop and before any thread exists; none of them touches a
// window. Nothing is left behind that could block a later start: the system drops the lock when its holder
// ends, however it ends, and a channel left by a holder that was killed is replaced by the next holder.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;

  // Takes the lock without waiting; true when this process holds it now. The holder also starts to accept
  // requests at once; they wait, unanswered, until serve(). True as well when no lock can be had at all
  // (no private place for it): the shell then runs on its own rather than not at all.
  virtual bool try_lock() = 0;

  // Sends a new request to show the desktop window to the holder; false when nobody accepts it.
  virtual bool send_show_request() = 0;

  // Waits up to `limit` for the answer to the open request.
  virtual ShowReply wait_for_reply(std::chrono::milliseconds limit) = 0;

  // Holder only; main thread, once the event loop exists. Each request from a process of the same user runs
  // `on_show` on the main thread, which posts the request into the loop and returns false once the loop has
  // ended. The answer goes out only after the loop has handled what was posted, so a shell that ends first
  // (a quit posted just before) leaves the request unanswered. Requests carry nothing but "show"; anything
  // else is dropped.
  virtual void serve(std::function<bool()> on_show) = 0;
};

}  // namespace qirano
