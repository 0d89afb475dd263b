// Starting the backend when nothing answers yet, and waiting a bounded time for it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "backend/backend_services.h"
#include "backend/http_client.h"
#include "backend/locator.h"
#include "platform/host_paths.h"
#include "platform/port_owner.h"
#include "platform/process.h"

namespace qirano {

inline constexpr int BACKEND_READINESS_POLLS = 24;
inline constexpr std::chrono::milliseconds BACKEND_POLL_PAUSE{250};

// Starts `interpreter` with the one argument `script_path` in `backend_dir`; records the id in backend_pid.
bool launch_backend(ProcessPort& processes, const std::string& interpreter, const std::string& backend_dir,
                    const std::string& script_path);

// What ensure_backend works with; the owner lookup, the status check and the pause are seams so tests can
// count them.
struct BackendStartup {
  HostPaths& host;
  ProcessPort& processes;
  std::function<ListenerOwner()> listener_owner;
  std::function<BackendStatus()> is_running;
  std::function<void(std::chrono::milliseconds)> pause;
  HostKind kind = NATIVE_HOST;  // whose interpreter rules apply
};

// Before each status check the port's listener is looked up: another user's ends everything at once, and no
// listener at all counts as a backend that does not answer yet, without a request. Returns at once when the
// backend answers or no backend directory exists; otherwise launches it (a second time with "python" if the first
// attempt fails) and polls it at most 24 times, pausing after each miss.
BackendPort ensure_backend(const BackendStartup& startup);

// The port of an "http://host:port" address; 80 when it names none.
std::uint16_t port_of_base_url(std::string_view base_url);

}  // namespace qirano
