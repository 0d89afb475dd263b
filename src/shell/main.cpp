// The qirano-ai-os executable: wires the native platform and the POSIX backend ports into the shell.
#include <cstdlib>
#include <iostream>

#include "backend/system_backend_services.h"
#include "diagnostics/debug_log.h"
#include "platform/native.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"
#include "platform/posix/posix_stderr_sink.h"
#include "shell/startup.h"

int main() {
  qirano::start_debug_log(std::getenv(qirano::DEBUG_SWITCH_VARIABLE), qirano::write_line_to_stderr,
                          qirano::stderr_is_terminal());
  // The platform comes first: it claims the display on this, the main thread.
  auto platform = qirano::make_native_platform();
  auto opener = qirano::make_native_url_opener();
  qirano::PosixHostPaths host;
  qirano::PosixProcessPort processes;
  qirano::SystemBackendServices backend(host, processes);
  return qirano::run_shell(*platform, backend, *opener, std::cerr);
}
