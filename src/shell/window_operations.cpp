// The handler's window operations: showing, hiding and toggling the two windows, drag, click-through, close.
#include "shell/window_operations.h"

#include "bridge/page_scripts.h"
#include "shell/island_operations.h"

namespace qirano {

void show_desktop(AppShell& shell) {
  shell.desktop_visible = true;
  shell.desktop_window->set_minimized(false);
  shell.desktop_window->show();
  shell.desktop_window->focus();
}

void toggle_desktop(AppShell& shell) {
  if (shell.onboarding_active) return;
  if (shell.desktop_visible) {
    shell.desktop_visible = false;
    shell.desktop_window->hide();
    // The bar stays reachable while the desktop is away.
    if (!shell.island_visible) {
      shell.island_visible = true;
      apply_island_layout(shell);
      shell.island_window->show();
    }
    return;
  }
  shell.desktop_visible = true;
  shell.desktop_window->show();
  shell.desktop_window->focus();
}

void toggle_island(AppShell& shell) {
  if (shell.onboarding_active) return;
  if (shell.island_visible) {
    shell.island_visible = false;
    shell.island_config.expanded = false;
    shell.island_window->hide();
    shell.desktop_view->evaluate_script(island_hidden_script());
    return;
  }
  shell.island_visible = true;
  apply_island_layout(shell);
  shell.island_window->show();
  shell.island_window->focus();
  shell.desktop_view->evaluate_script(island_shown_script());
}

void hide_desktop(AppShell& shell) {
  shell.desktop_visible = false;
  shell.desktop_window->hide();
}

void minimize_desktop(AppShell& shell) { shell.desktop_window->set_minimized(true); }

void toggle_maximize_desktop(AppShell& shell) {
  shell.desktop_window->set_maximized(!shell.desktop_window->is_maximized());
}

void drag_window(AppShell& shell, std::string_view source) {
  Window& window = source == "island" ? *shell.island_window : *shell.desktop_window;
  (void)window.drag();
}

void set_click_through(AppShell& shell, bool ignore) { (void)shell.island_window->set_ignore_cursor_events(ignore); }

void handle_close_request(AppShell& shell, WindowId window) {
  if (window == shell.desktop_window_id) {
    hide_desktop(shell);
    return;
  }
  if (shell.onboarding_active) {
    // Ends the onboarding by its normal path, in a later turn of the loop.
    (void)shell.loop_proxy.post(SetOnboardingStage{false, 0, false});
    return;
  }
  // Unlike toggle_island: `expanded` is kept and the page is not told.
  shell.island_visible = false;
  shell.island_window->hide();
}

}  // namespace qirano
