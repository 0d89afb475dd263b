#include "ui/window_operations.h"

#include <algorithm>

#include "bridge/page_scripts.h"
#include "ui/default_icons.h"
#include "ui/island_geometry.h"

namespace qirano {

WindowAttributes desktop_window_attributes() {
  WindowAttributes a;
  a.title = "QIRANO AI OS";
  a.inner_size = {1360, 860};
  a.min_inner_size = LogicalSize{480, 540};
  a.visible = true;
  a.decorations = true;  // removed by the placement that follows creation
  a.resizable = true;
  a.transparent = false;
  a.always_on_top = false;
  a.taskbar_button = true;
  a.icon = default_window_image();
  return a;
}

WindowAttributes island_window_attributes() {
  WindowAttributes a;
  a.title = "QIRANO AI OS — الجزيرة";
  a.inner_size = {500, 76};
  a.visible = false;
  a.decorations = true;  // removed by the island layout before it is ever shown
  a.resizable = false;
  a.transparent = true;
  a.always_on_top = true;
  a.taskbar_button = false;
  a.icon = default_window_image();
  return a;
}

DesktopPlacement desktop_placement(const LogicalMonitor& monitor) {
  const double width = std::min(std::max(monitor.width - 32, 480.0), 1360.0);
  const double height = std::min(std::max(monitor.height - 32, 540.0), 860.0);
  return {{width, height},
          {std::max((monitor.width - width) * 0.5, 16.0), std::max((monitor.height - height) * 0.5, 16.0)}};
}

void place_desktop_window(Window& desktop) {
  desktop.set_decorations(false);
  desktop.set_resizable(true);
  const DesktopPlacement placement = desktop_placement(logical_monitor(desktop.monitor_metrics()));
  desktop.set_inner_size(placement.size);
  desktop.set_outer_position(placement.position);
  desktop.show();
  desktop.focus();
}

Result<std::unique_ptr<Window>> create_desktop_window(Platform& platform, EventLoop& loop) {
  auto window = platform.create_window(loop, desktop_window_attributes());
  if (window) place_desktop_window(*window.value());
  return window;
}

Result<std::unique_ptr<Window>> create_island_window(Platform& platform, EventLoop& loop) {
  return platform.create_window(loop, island_window_attributes());
}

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
      apply_island_geometry(*shell.island_window, shell.island_config);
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
  apply_island_geometry(*shell.island_window, shell.island_config);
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
