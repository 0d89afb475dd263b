// The event loop handler: carries out every loop event on the main thread and decides when the loop ends.
#pragma once

#include <thread>

#include "backend/backend_services.h"
#include "platform/event_loop.h"
#include "shell/app_shell.h"

namespace qirano {

class EventHandler {
 public:
  EventHandler(AppShell shell, BackendServices& backend) : shell_(std::move(shell)), backend_(backend) {}

  void handle(LoopEvent event, ControlFlow& control);
  const AppShell& shell() const { return shell_; }

 private:
  void handle_user_event(UserEvent& event, ControlFlow& control);

  AppShell shell_;
  BackendServices& backend_;
  std::thread::id owner_ = std::this_thread::get_id();  // windows and pages are touched on this thread only
};

// The handler in the form the loop takes; it owns the shell state.
EventLoop::Handler make_event_loop_handler(AppShell shell, BackendServices& backend);

}  // namespace qirano
