// The shell's start-up sequence, from clearing update leftovers to running the event loop.
#pragma once

#include <functional>
#include <iosfwd>

#include "backend/backend_services.h"
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "shell/forwarding_threads.h"

namespace qirano {

// Builds everything in its fixed order and runs the loop; returns the loop's exit code, or 1 after writing
// "<what failed>: <cause>" to `errors`, and showing the same text in the platform's error box, when the loop, a
// window, web view, thread or the built-in tray image fails.
int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors);
// The same with the way forwarding threads are started made replaceable.
int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const ThreadStarter& start_thread);

// Called once with a proxy as soon as the loop exists, before the hot key or any window: what reaches the shell
// from outside (the system ending it, a second start) is attached there.
using LoopReady = std::function<void(const LoopProxy&)>;
int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const LoopReady& on_loop_ready);
int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const ThreadStarter& start_thread, const LoopReady& on_loop_ready);

}  // namespace qirano
