// Event loop port on the GLib main loop: a thread-safe FIFO of loop events that wakes the main context.
#include "platform/gtk/gtk_event_loop.h"

#include <utility>

namespace qirano::gtk {

bool LoopQueue::push(LoopEvent event) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  pending_.push_back(std::move(event));
  wake_locked();
  return true;
}

void LoopQueue::wake_locked() {
  if (wake_armed_) return;
  wake_armed_ = true;
  // An idle source attached from any thread wakes the default context; it keeps the queue alive until it runs.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &LoopQueue::on_wake, new std::shared_ptr<LoopQueue>(shared_from_this()),
                        [](gpointer data) { delete static_cast<std::shared_ptr<LoopQueue>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

gboolean LoopQueue::on_wake(gpointer data) {
  return (*static_cast<std::shared_ptr<LoopQueue>*>(data))->dispatch_one() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool LoopQueue::dispatch_one() {
  std::optional<LoopEvent> event;
  {
    std::lock_guard lock(mutex_);
    if (!receiver_ || pending_.empty()) {
      wake_armed_ = false;
      return false;
    }
    event = std::move(pending_.front());
    pending_.pop_front();
  }
  // One event per dispatch, so window and page work of GTK interleaves with a long burst of posts.
  receiver_(std::move(*event));
  std::lock_guard lock(mutex_);
  if (pending_.empty() || !receiver_) {
    wake_armed_ = false;
    return false;
  }
  return true;
}

void LoopQueue::set_receiver(std::function<void(LoopEvent)> receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = std::move(receiver);
  if (receiver_ && !pending_.empty()) wake_locked();
}

void LoopQueue::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  pending_.clear();
}

GtkEventLoop::GtkEventLoop() : queue_(std::make_shared<LoopQueue>()), main_loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkEventLoop::~GtkEventLoop() {
  alive_.reset();
  queue_->set_receiver(nullptr);
  queue_->end();
  g_main_loop_unref(main_loop_);
}

int GtkEventLoop::run(Handler handler) {
  ControlFlow control;
  bool exiting = false;
  queue_->set_receiver([&](LoopEvent event) {
    if (exiting) return;
    handler(std::move(event), control);
    if (control.state == ControlFlow::State::Exit) {
      exiting = true;
      queue_->end();
      g_main_loop_quit(main_loop_);
    }
  });
  g_main_loop_run(main_loop_);
  queue_->set_receiver(nullptr);
  handler(LoopEnding{}, control);
  return control.exit_code;
}

}  // namespace qirano::gtk
