// The desktop and island windows: creation, start-up placement and the operations the handler performs.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "shell/app_shell.h"
#include "ui/monitor_geometry.h"

namespace qirano {

WindowAttributes desktop_window_attributes();
WindowAttributes island_window_attributes();

struct DesktopPlacement {
  LogicalSize size;
  LogicalPosition position;
  bool operator==(const DesktopPlacement&) const = default;
};
// The monitor less a 16 margin, kept between 480 x 540 and 1360 x 860, centred but never nearer than 16
// to the top or left edge; positions count from the virtual-screen origin, not the monitor's.
DesktopPlacement desktop_placement(const LogicalMonitor& monitor);

// Frameless, resizable, sized and centred on its monitor, then shown and focused.
void place_desktop_window(Window& desktop);
// Created visible and placed at once; the error is the window shell's description.
Result<std::unique_ptr<Window>> create_desktop_window(Platform& platform, EventLoop& loop);
// Created hidden; it is laid out later, once both web views exist.
Result<std::unique_ptr<Window>> create_island_window(Platform& platform, EventLoop& loop);

void show_desktop(AppShell& shell);
void toggle_desktop(AppShell& shell);
void toggle_island(AppShell& shell);
void hide_desktop(AppShell& shell);
void minimize_desktop(AppShell& shell);
void toggle_maximize_desktop(AppShell& shell);
void drag_window(AppShell& shell, std::string_view source);
void set_click_through(AppShell& shell, bool ignore);
void handle_close_request(AppShell& shell, WindowId window);

}  // namespace qirano
