// Event loop port on the GLib main loop: the loop queue wakes the main context through idle sources.
#pragma once

#include <glib.h>

#include <memory>

#include "platform/event_loop.h"
#include "platform/loop_queue.h"

namespace qirano::gtk {

// Woken by an idle source of the default main context, attached from whichever thread posts; it stays while
// events wait, one per dispatch.
class IdleWokenQueue final : public LoopQueue, public std::enable_shared_from_this<IdleWokenQueue> {
 protected:
  bool request_wake() override;

 private:
  static gboolean on_wake(gpointer data);
};

class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop();
  ~GtkEventLoop() override;
  LoopProxy proxy() override { return LoopProxy(queue_); }
  int run(Handler handler) override;
  std::shared_ptr<LoopQueue> queue() const { return queue_; }
  // The port's own handle on this loop, for the platform that made it; expires with the loop.
  std::weak_ptr<GtkEventLoop> typed_handle() const { return alive_; }

 private:
  std::shared_ptr<IdleWokenQueue> queue_;
  GMainLoop* main_loop_;
  std::shared_ptr<GtkEventLoop> alive_{this, [](GtkEventLoop*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::gtk
