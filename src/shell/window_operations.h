// The handler's window operations: showing, hiding and toggling the two windows, drag, click-through, close.
#pragma once

#include <string_view>

#include "shell/app_shell.h"

namespace qirano {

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
