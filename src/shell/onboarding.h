// The onboarding stage: the island window as an overlay over the desktop's monitor, and back to the bar.
#pragma once

#include <cstdint>

#include "shell/app_shell.h"

namespace qirano {

void enter_onboarding_stage(AppShell& shell, std::uint32_t start_step, bool force);
// Runs whether or not an onboarding is in progress.
void leave_onboarding_stage(AppShell& shell);

}  // namespace qirano
