// Applying the backend's current icon images to both windows and the tray icon.
#pragma once

#include "backend/backend_services.h"
#include "shell/app_shell.h"

namespace qirano {

// Windows get the backend's 64-pixel image, or the default; then, only when a tray icon exists, the tray gets
// the 32-pixel image or keeps what it shows. The window part is finished before the tray fetch starts.
void change_app_icon(AppShell& shell, BackendServices& backend);

}  // namespace qirano
