#include "backend/launcher.h"

#include "backend/backend_pid.h"
#include "backend/locator.h"
#include "backend/path_text.h"
#include "diagnostics/debug_log.h"

namespace qirano {

bool launch_backend(ProcessPort& processes, const std::string& interpreter, const std::string& backend_dir,
                    const std::string& script_path) {
  const auto pid = processes.spawn_hidden(interpreter, {script_path}, backend_dir);
  if (!pid) {
    debug_log("backend could not be started with ", debug_quoted(interpreter));
    return false;
  }
  debug_log("backend started: pid ", *pid, ", ", debug_quoted(interpreter), " ", debug_quoted(script_path));
  backend_pid.store(*pid);
  return true;
}

void ensure_backend(const BackendStartup& startup) {
  const BackendStatus first = startup.is_running();
  debug_log("backend check: ", first.seen, first.running ? ": it is used as it is" : "");
  if (first.running) return;
  const auto backend_dir = find_backend_dir(startup.host);
  if (!backend_dir) {
    debug_log("backend not found: no candidate directory holds ", BACKEND_SCRIPT_NAME, "; nothing is started");
    return;
  }
  const std::string script_path = join_path(*backend_dir, BACKEND_SCRIPT_NAME);
  const std::string interpreter = find_interpreter(startup.host);
  debug_log("backend found in ", debug_quoted(*backend_dir), "; interpreter ", debug_quoted(interpreter));

  if (!launch_backend(startup.processes, interpreter, *backend_dir, script_path) &&
      interpreter != SECOND_ATTEMPT_INTERPRETER) {
    launch_backend(startup.processes, SECOND_ATTEMPT_INTERPRETER, *backend_dir, script_path);
  }

  // Waited for even when no launch succeeded: a backend started by someone else may still come up.
  for (int poll = 0; poll < BACKEND_READINESS_POLLS; ++poll) {
    const BackendStatus status = startup.is_running();
    debug_log("backend readiness poll ", poll + 1, " of ", BACKEND_READINESS_POLLS, ": ", status.seen);
    if (status.running) return;
    startup.pause(BACKEND_POLL_PAUSE);
  }
  debug_log("backend gave no answer to ", BACKEND_READINESS_POLLS, " polls; start-up goes on without it");
}

}  // namespace qirano
