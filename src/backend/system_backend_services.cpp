/*
 * Puts the real shell behind the BackendServices interface. Each override forwards to the free
 * function of the same name with the stored host, process and port-owner references and the base
 * URL. Because of this, all calls on one object share the same ports and one tunnel flag.
 */
#include "backend/system_backend_services.h"

#include <thread>
#include <utility>

#include "backend/launcher.h"
#include "backend/self_update.h"
#include "backend/termination.h"
#include "backend/tunnel_worker.h"
#include "diagnostics/debug_log.h"

// A build installed by a package manager has self-update turned off: the package manager owns the executable.
#ifndef QIRANO_SELF_UPDATE
#define QIRANO_SELF_UPDATE 1
#endif

namespace qirano {

SystemBackendServices::SystemBackendServices(HostPaths& host, ProcessPort& processes, PortOwners& owners,
                                             std::string base_url)
    : host_(host), processes_(processes), owners_(owners), base_url_(std::move(base_url)) {}

void SystemBackendServices::remove_stale_binaries() { qirano::remove_stale_binaries(host_); }

BackendPort SystemBackendServices::ensure_backend() {
  // BackendStartup lives only for this call, so the lambdas that capture this never outlive the
  // object; the host kind stays at NATIVE_HOST.
  return qirano::ensure_backend(BackendStartup{
      host_,
      processes_,
      [this] { return owners_.loopback_listener(port_of_base_url(base_url_)); },
      [this] { return check_backend_status(base_url_); },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
  });
}

bool SystemBackendServices::backend_port_trusted() {
  // A port with no listener also counts as trusted; only a listener reported as
  // ListenerOwner::Other makes this false.
  return owners_.loopback_listener(port_of_base_url(base_url_)) != ListenerOwner::Other;
}

void SystemBackendServices::stop_backend() { qirano::stop_backend(processes_); }

bool SystemBackendServices::apply_binary_update() {
  // QIRANO_SELF_UPDATE is 1 unless the build defines it, so the update runs unless a build sets it
  // to 0.
  if constexpr (QIRANO_SELF_UPDATE == 0) {
    // Answers as an update that found nothing to apply: nothing is moved and the shell stays open.
    debug_log("update: self-update is off in this build (its package manager replaces the executable); ",
              "nothing applied");
    return false;
  }
  return qirano::apply_binary_update(host_, processes_);
}

void SystemBackendServices::start_tunnel_worker(LoopProxy proxy) {
  qirano::start_tunnel_worker(std::move(proxy), tunnel_in_progress_, base_url_);
}

std::optional<std::vector<std::uint8_t>> SystemBackendServices::fetch_app_icon_rgba(std::uint32_t size) {
  return qirano::fetch_app_icon_rgba(size, base_url_);
}

}  // namespace qirano
