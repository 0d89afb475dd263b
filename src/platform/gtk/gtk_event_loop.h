// Event loop port on the GLib main loop: a thread-safe FIFO of loop events that wakes the main context.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/event_loop.h"

namespace qirano::gtk {

// Shared by every proxy and by the windows (close requests). Events are taken one per dispatch, in order.
class LoopQueue final : public EventSink, public std::enable_shared_from_this<LoopQueue> {
 public:
  bool post(UserEvent event) override { return push(LoopEvent{std::move(event)}); }
  // Thread-safe; false once the loop has ended.
  bool push(LoopEvent event);
  // Main thread: who receives dispatched events; nothing pending is delivered while unset.
  void set_receiver(std::function<void(LoopEvent)> receiver);
  // From now on every push fails; pending events are dropped.
  void end();

 private:
  static gboolean on_wake(gpointer data);
  bool dispatch_one();
  void wake_locked();

  std::mutex mutex_;
  std::deque<LoopEvent> pending_;
  bool ended_ = false;
  bool wake_armed_ = false;
  std::function<void(LoopEvent)> receiver_;  // main thread only
};

class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop();
  ~GtkEventLoop() override;
  LoopProxy proxy() override { return LoopProxy(queue_); }
  int run(Handler handler) override;
  const std::shared_ptr<LoopQueue>& queue() const { return queue_; }
  // The port's own handle on this loop, for the platform that made it; expires with the loop.
  std::weak_ptr<GtkEventLoop> typed_handle() const { return alive_; }

 private:
  std::shared_ptr<LoopQueue> queue_;
  GMainLoop* main_loop_;
  std::shared_ptr<GtkEventLoop> alive_{this, [](GtkEventLoop*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::gtk
