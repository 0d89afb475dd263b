// The island bar's settings and expansion as the pages change them.
#pragma once

#include "shell/app_shell.h"
#include "types/user_event.h"

namespace qirano {

// apply_island_geometry on the shell's island, placed on the desktop window's monitor.
void apply_island_layout(AppShell& shell);
void update_island_config(AppShell& shell, const SetIslandConfig& update);
void set_island_expanded(AppShell& shell, bool expanded);

}  // namespace qirano
