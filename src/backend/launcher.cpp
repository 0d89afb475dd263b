#include "backend/launcher.h"

#include "backend/backend_pid.h"
#include "backend/locator.h"
#include "backend/path_text.h"

namespace qirano {

bool launch_backend(ProcessPort& processes, const std::string& interpreter, const std::string& backend_dir,
                    const std::string& script_path) {
  const auto pid = processes.spawn_hidden(interpreter, {script_path}, backend_dir);
  if (!pid) return false;
  backend_pid.store(*pid);
  return true;
}

void ensure_backend(const BackendStartup& startup) {
  if (startup.is_running()) return;
  const auto backend_dir = find_backend_dir(startup.host);
  if (!backend_dir) return;
  const std::string script_path = join_path(*backend_dir, BACKEND_SCRIPT_NAME);
  const std::string interpreter = find_interpreter(startup.host);

  if (!launch_backend(startup.processes, interpreter, *backend_dir, script_path) &&
      interpreter != SECOND_ATTEMPT_INTERPRETER) {
    launch_backend(startup.processes, SECOND_ATTEMPT_INTERPRETER, *backend_dir, script_path);
  }

  // Waited for even when no launch succeeded: a backend started by someone else may still come up.
  for (int poll = 0; poll < BACKEND_READINESS_POLLS; ++poll) {
    if (startup.is_running()) return;
    startup.pause(BACKEND_POLL_PAUSE);
  }
}

}  // namespace qirano
