// Event loop port on the GLib main loop: the loop queue wakes the main context through idle sources.
#include "platform/gtk/gtk_event_loop.h"

#include <utility>

namespace qirano::gtk {

bool IdleWokenQueue::request_wake() {
  // An idle source attached from any thread wakes the default context; it keeps the queue alive until it runs.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &IdleWokenQueue::on_wake, new std::shared_ptr<IdleWokenQueue>(shared_from_this()),
                        [](gpointer data) { delete static_cast<std::shared_ptr<IdleWokenQueue>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return true;
}

gboolean IdleWokenQueue::on_wake(gpointer data) {
  // One event per dispatch, so window and page work of GTK interleaves with a long burst of posts.
  return (*static_cast<std::shared_ptr<IdleWokenQueue>*>(data))->deliver_one() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

GtkEventLoop::GtkEventLoop()
    : queue_(std::make_shared<IdleWokenQueue>()), main_loop_(g_main_loop_new(nullptr, FALSE)) {}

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
