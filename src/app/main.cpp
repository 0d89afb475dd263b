// The qirano-ai-os executable: wires the native ports into the backend services and the shell.
#include <cstdlib>
#include <iostream>
#include <thread>

#include "backend/system_backend_services.h"
#include "diagnostics/debug_log.h"
#include "platform/native.h"
#include "shell/outside_requests.h"
#include "shell/single_instance.h"
#include "shell/startup.h"

int main() {
  // Read first, before any thread exists; nothing in the program changes the environment.
  qirano::start_debug_log(std::getenv(qirano::DEBUG_SWITCH_VARIABLE),  // NOLINT(concurrency-mt-unsafe)
                          qirano::write_native_debug_line, qirano::native_debug_sink_is_terminal());
  // First of all, so that a second start changes nothing (no backend, no file, no display connection) and
  // only brings the running shell forward. It also comes before the update-leftover deletion: an updated
  // executable waits here until the old shell has let go of the lock and, with it, of its executable.
  auto instance = qirano::make_native_instance_lock();
  const auto role = qirano::claim_single_instance(
      *instance, [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); });
  if (role == qirano::InstanceRole::Forwarded) return 0;

  // Next, before the backend is looked at and before any window: without the web engine (a Windows machine
  // without the WebView2 runtime) nothing could be shown, so the user is told and offered where to get it.
  if (const auto missing = qirano::native_web_engine_missing()) {
    qirano::debug_log("start-up failed: no web engine: ", missing->describe());
    std::cerr << "failed to build Desktop WebView2: " << missing->describe() << '\n' << std::flush;
    qirano::offer_native_web_engine();
    return 1;
  }

  // Before anything can start a thread (the toolkit does): the process port sets up what ends the backend if
  // this process ends without stopping it.
  auto processes = qirano::make_native_process_port();
  // The platform comes next: it claims the display on this, the main thread.
  auto platform = qirano::make_native_platform();
  auto opener = qirano::make_native_url_opener();
  auto host = qirano::make_native_host_paths();
  auto port_owners = qirano::make_native_port_owners();
  qirano::SystemBackendServices backend(*host, *processes, *port_owners);
  qirano::on_native_display_lost([&backend] { backend.stop_backend(); });
  return qirano::run_shell(*platform, backend, *opener, std::cerr, [&instance](const qirano::LoopProxy& proxy) {
    qirano::watch_native_end_requests([proxy] { qirano::post_end_request(proxy); });
    // A later start's request to come forward is what the tray's open item asks for.
    instance->serve([proxy] { return qirano::post_show_request(proxy); });
  });
}
