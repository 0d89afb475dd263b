#include "shell/event_handler.h"

#include <cassert>
#include <memory>
#include <type_traits>

#include "shell/app_icon.h"
#include "shell/island_operations.h"
#include "shell/onboarding.h"
#include "shell/window_operations.h"

namespace qirano {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void EventHandler::handle(LoopEvent event, ControlFlow& control) {
  assert(std::this_thread::get_id() == owner_);
  // The loop sleeps until the next event unless an event below asks it to end.
  control.wait();
  std::visit(Overloaded{
                 [&](UserEvent& e) { handle_user_event(e, control); },
                 [&](CloseRequested& e) { handle_close_request(shell_, e.window); },
                 // After a quit or an applied update this finds nothing left to stop.
                 [&](LoopEnding&) { backend_.stop_backend(); },
             },
             event);
}

void EventHandler::handle_user_event(UserEvent& event, ControlFlow& control) {
  AppShell& s = shell_;
  std::visit(Overloaded{
                 [&](ShowDesktop&) { show_desktop(s); },
                 [&](ToggleIsland&) { toggle_island(s); },
                 [&](ToggleDesktop&) { toggle_desktop(s); },
                 [&](DragWindow& e) { drag_window(s, e.source); },
                 [&](MinimizeWindow&) { minimize_desktop(s); },
                 [&](ToggleMaximize&) { toggle_maximize_desktop(s); },
                 [&](CloseWindow&) { hide_desktop(s); },
                 [&](StartTunnel&) { backend_.start_tunnel_worker(s.loop_proxy); },
                 [&](SetIslandExpanded& e) { set_island_expanded(s, e.expanded); },
                 [&](SetIslandConfig& e) { update_island_config(s, e); },
                 [&](ApplyBinaryUpdate&) {
                   backend_.stop_backend();
                   // Without an update the shell keeps running, with the backend stopped.
                   if (backend_.apply_binary_update()) control.exit(0);
                 },
                 [&](SetAppIcon&) { change_app_icon(s, backend_); },
                 [&](SetOnboardingStage& e) {
                   if (e.active)
                     enter_onboarding_stage(s, e.start_step, e.force);
                   else
                     leave_onboarding_stage(s);
                 },
                 [&](SetOnboardingClickThrough& e) { set_click_through(s, e.ignore); },
                 [&](RunPageScript& e) {
                   s.desktop_view->evaluate_script(e.script);
                   s.island_view->evaluate_script(e.script);
                 },
                 [&](Quit&) {
                   backend_.stop_backend();
                   control.exit(0);
                 },
             },
             event);
}

EventLoop::Handler make_event_loop_handler(AppShell shell, BackendServices& backend) {
  // The loop's handler must be copyable; the state itself is not, so the copies share it.
  auto handler = std::make_shared<EventHandler>(std::move(shell), backend);
  return [handler](LoopEvent event, ControlFlow& control) { handler->handle(std::move(event), control); };
}

}  // namespace qirano
