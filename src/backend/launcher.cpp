/*
 * Brings the Python backend up for the shell and records what it started. ensure_backend asks
 * checked_status, which looks up the port's listener first and sends a status request only to one
 * owned by this user; a backend that already answers is used as it is. Otherwise it finds the
 * backend directory and an interpreter and starts the script through launch_backend.
 * launch_backend stores the process id in backend_pid, where stop_backend takes it later.
 * ensure_backend then polls until the backend answers or the polls run out. port_of_base_url gives
 * the port the listener lookup is made on.
 */
#include "backend/launcher.h"

#include <charconv>

#include "backend/backend_pid.h"
#include "backend/locator.h"
#include "backend/path_text.h"
#include "diagnostics/debug_log.h"

namespace qirano {

bool launch_backend(ProcessPort& processes, const std::string& interpreter, const std::string& backend_dir,
                    const std::string& script_path) {
  // The script path is the only argument and backend_dir becomes the working directory; on failure
  // backend_pid keeps whatever it held.
  const auto pid = processes.spawn_hidden(interpreter, {script_path}, backend_dir);
  if (!pid) {
    debug_log("backend could not be started with ", debug_quoted(interpreter));
    return false;
  }
  debug_log("backend started: pid ", *pid, ", ", debug_quoted(interpreter), " ", debug_quoted(script_path));
  backend_pid.store(*pid);
  return true;
}

namespace {

// The status check, asked only of a listener of this user.
std::optional<BackendStatus> checked_status(const BackendStartup& startup) {
  switch (startup.listener_owner()) {
    case ListenerOwner::Other:
      debug_log(
          "backend check: the port's listener is another user's program, or cannot be attributed; "
          "nothing is sent to it");
      return std::nullopt;
    // With no listener nothing is sent: this counts as a backend that is not running, so
    // ensure_backend goes on to start one.
    case ListenerOwner::Nobody: return BackendStatus(false, "nothing listens on the port");
    case ListenerOwner::ThisUser: break;
  }
  return startup.is_running();
}

}  // namespace

std::uint16_t port_of_base_url(std::string_view base_url) {
  const auto scheme_end = base_url.find("://");
  const auto authority = scheme_end == std::string_view::npos ? base_url : base_url.substr(scheme_end + 3);
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return 80;
  std::uint16_t port = 0;
  const auto digits = authority.substr(colon + 1, authority.find('/', colon) - colon - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size()) return 80;
  return port;
}

BackendPort ensure_backend(const BackendStartup& startup) {
  const auto first = checked_status(startup);
  if (!first) return BackendPort::HeldByAnotherUser;
  debug_log("backend check: ", first->seen, first->running ? ": it is used as it is" : "");
  if (first->running) return BackendPort::Usable;
  const auto backend_dir = find_backend_dir(startup.host);
  if (!backend_dir) {
    debug_log("backend not found: no candidate directory holds ", BACKEND_SCRIPT_NAME, "; nothing is started");
    // A missing backend does not stop start-up: the shell goes on as if the port were usable.
    return BackendPort::Usable;
  }
  const std::string script_path = join_path(*backend_dir, BACKEND_SCRIPT_NAME);
  const std::string interpreter = find_interpreter(startup.host, startup.kind);
  debug_log("backend found in ", debug_quoted(*backend_dir), "; interpreter ", debug_quoted(interpreter));

  const auto launch = [&](const std::string& name) {
    const auto program = resolve_interpreter(startup.host, name, startup.kind);
    if (!program) {
      debug_log("interpreter ", debug_quoted(name), " is on no absolute folder of PATH; not started");
      return false;
    }
    return launch_backend(startup.processes, *program, *backend_dir, script_path);
  };
  // The second name is tried only after the first launch fails and only when it differs, so the
  // same name is not launched twice in a row.
  if (!launch(interpreter) && interpreter != SECOND_ATTEMPT_INTERPRETER) launch(SECOND_ATTEMPT_INTERPRETER);

  // Waited for even when no launch succeeded: a backend started by someone else may still come up.
  for (int poll = 0; poll < BACKEND_READINESS_POLLS; ++poll) {
    const auto status = checked_status(startup);
    if (!status) return BackendPort::HeldByAnotherUser;
    debug_log("backend readiness poll ", poll + 1, " of ", BACKEND_READINESS_POLLS, ": ", status->seen);
    if (status->running) return BackendPort::Usable;
    // Every miss pauses, the last one included, so 24 misses add 24 × 250 ms = 6 s of pausing to
    // the checks.
    startup.pause(BACKEND_POLL_PAUSE);
  }
  debug_log("backend gave no answer to ", BACKEND_READINESS_POLLS, " polls; start-up goes on without it");
  return BackendPort::Usable;
}

}  // namespace qirano
