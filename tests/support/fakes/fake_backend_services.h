// Backend supervision that records each call and answers icon fetches and updates as a test scripts them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "backend/backend_services.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

// Each override first appends "backend.<method>(...)" to the shared log and then answers, so tests
// can check backend calls in order against window and loop calls.
class FakeBackendServices : public BackendServices {
 public:
  explicit FakeBackendServices(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  void remove_stale_binaries() override { log_->add("backend.remove_stale_binaries()"); }
  BackendPort ensure_backend() override {
    log_->add("backend.ensure_backend()");
    // One switch drives both this answer and backend_port_trusted, so the two always agree: when
    // it is true, this returns HeldByAnotherUser and backend_port_trusted returns false.
    return port_held_by_another_user ? BackendPort::HeldByAnotherUser : BackendPort::Usable;
  }
  bool backend_port_trusted() override {
    log_->add("backend.backend_port_trusted()");
    return !port_held_by_another_user;
  }
  void stop_backend() override { log_->add("backend.stop_backend()"); }
  bool apply_binary_update() override {
    log_->add("backend.apply_binary_update()");
    return update_applies;
  }
  void start_tunnel_worker(LoopProxy proxy) override {
    log_->add("backend.start_tunnel_worker()");
    // The proxy is only kept, and no thread starts, so a test can post events through it as the
    // tunnel worker would.
    tunnel_proxies.push_back(std::move(proxy));
  }
  std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size) override {
    log_->add("backend.fetch_app_icon_rgba(" + std::to_string(size) + ")");
    // Only sizes put in icons are served: with icons[64] set, a fetch of 32 returns nullopt but is
    // still logged as "backend.fetch_app_icon_rgba(32)".
    auto it = icons.find(size);
    if (it == icons.end()) return std::nullopt;
    return it->second;
  }

  // Scripted answers.
  bool update_applies = false;
  bool port_held_by_another_user = false;
  std::map<std::uint32_t, std::vector<std::uint8_t>> icons;  // by size; absent: nothing served
  std::vector<LoopProxy> tunnel_proxies;

 private:
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
