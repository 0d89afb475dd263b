// The qirano-ai-os executable: wires the native ports into the backend services and the shell.
#include <cstdlib>
#include <iostream>

#include "backend/system_backend_services.h"
#include "diagnostics/debug_log.h"
#include "platform/native.h"
#include "shell/startup.h"

int main() {
  qirano::start_debug_log(std::getenv(qirano::DEBUG_SWITCH_VARIABLE), qirano::write_native_debug_line,
                          qirano::native_debug_sink_is_terminal());
  // The platform comes first: it claims the display on this, the main thread.
  auto platform = qirano::make_native_platform();
  auto opener = qirano::make_native_url_opener();
  auto host = qirano::make_native_host_paths();
  auto processes = qirano::make_native_process_port();
  qirano::SystemBackendServices backend(*host, *processes);
  return qirano::run_shell(*platform, backend, *opener, std::cerr);
}
