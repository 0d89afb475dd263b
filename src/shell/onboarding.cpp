// The onboarding stage: the island window as an overlay over the desktop's monitor, and back to the bar.
#include "shell/onboarding.h"

#include "bridge/page_scripts.h"
#include "shell/island_operations.h"
#include "shell/window_operations.h"
#include "ui/island_geometry.h"

namespace qirano {

void enter_onboarding_stage(AppShell& shell, std::uint32_t start_step, bool force) {
  shell.desktop_visible = false;
  shell.onboarding_active = true;
  shell.desktop_window->hide();
  // The overlay covers the monitor of the desktop window, which the user was looking at.
  const OverlayPlacement overlay = onboarding_overlay(logical_monitor(shell.desktop_window->monitor_metrics()));
  shell.island_window->set_outer_position(overlay.position);
  shell.island_window->set_inner_size(overlay.size);
  shell.island_window->set_always_on_top(true);
  shell.island_window->show();
  shell.island_window->focus();
  shell.island_view->evaluate_script(onboarding_start_script(start_step, force));
}

void leave_onboarding_stage(AppShell& shell) {
  shell.onboarding_active = false;
  shell.island_window->set_ignore_cursor_events(false);
  shell.island_view->evaluate_script(onboarding_end_island_script());
  shell.island_visible = true;
  shell.island_config.expanded = false;
  apply_island_layout(shell);
  shell.island_window->show();
  show_desktop(shell);
  shell.desktop_view->evaluate_script(onboarding_end_desktop_script());
}

}  // namespace qirano
