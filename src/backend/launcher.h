// Starting the backend when nothing answers yet, and waiting a bounded time for it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "backend/http_client.h"
#include "platform/host_paths.h"
#include "platform/process.h"

namespace qirano {

inline constexpr int BACKEND_READINESS_POLLS = 24;
inline constexpr std::chrono::milliseconds BACKEND_POLL_PAUSE{250};

// Starts `interpreter` with the one argument `script_path` in `backend_dir`; records the id in backend_pid.
bool launch_backend(ProcessPort& processes, const std::string& interpreter, const std::string& backend_dir,
                    const std::string& script_path);

// What ensure_backend works with; the status check and the pause are seams so tests can count them.
struct BackendStartup {
  HostPaths& host;
  ProcessPort& processes;
  std::function<BackendStatus()> is_running;
  std::function<void(std::chrono::milliseconds)> pause;
};

// Returns at once when the backend answers or no backend directory exists; otherwise launches it (a second
// time with "python" if the first attempt fails) and polls it at most 24 times, pausing after each miss.
void ensure_backend(const BackendStartup& startup);

}  // namespace qirano
