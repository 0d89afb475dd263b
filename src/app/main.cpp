// The qirano-ai-os executable: wires the native ports into the backend services and the shell.
#include <iostream>

#include "backend/system_backend_services.h"
#include "platform/native.h"
#include "shell/startup.h"

int main() {
  // The platform comes first: it claims the display on this, the main thread.
  auto platform = qirano::make_native_platform();
  auto opener = qirano::make_native_url_opener();
  auto host = qirano::make_native_host_paths();
  auto processes = qirano::make_native_process_port();
  qirano::SystemBackendServices backend(*host, *processes);
  return qirano::run_shell(*platform, backend, *opener, std::cerr);
}
