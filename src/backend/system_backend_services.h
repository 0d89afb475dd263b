// Backend supervision for the real shell: the core's BackendServices over the host's process and path ports.
#pragma once

#include <string>

#include "backend/backend_services.h"
#include "backend/http_client.h"
#include "backend/tunnel_worker.h"
#include "platform/host_paths.h"
#include "platform/port_owner.h"
#include "platform/process.h"

namespace qirano {

class SystemBackendServices final : public BackendServices {
 public:
  // The ports must outlive this object. `base_url` is the backend's address; only tests change it.
  SystemBackendServices(HostPaths& host, ProcessPort& processes, PortOwners& owners,
                        std::string base_url = std::string(BACKEND_BASE_URL));

  void remove_stale_binaries() override;
  BackendPort ensure_backend() override;
  bool backend_port_trusted() override;
  void stop_backend() override;
  bool apply_binary_update() override;
  void start_tunnel_worker(LoopProxy proxy) override;
  std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size) override;

 private:
  HostPaths& host_;
  ProcessPort& processes_;
  PortOwners& owners_;
  std::string base_url_;
  TunnelInProgress tunnel_in_progress_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qirano
