// What the shell core asks of backend supervision; the real one lives in src/backend, tests use fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/event_loop.h"

namespace qirano {

class BackendServices {
 public:
  virtual ~BackendServices() = default;
  // Start-up step 1: delete leftovers of an earlier update. Never fails.
  virtual void remove_stale_binaries() = 0;
  // Start-up step 2: make sure the backend answers, launching it and waiting a bounded time if needed.
  virtual void ensure_backend() = 0;
  // Stops the backend this shell started (at most once), with everything it started; waits until done.
  virtual void stop_backend() = 0;
  // True when the new executable has been set in motion; the caller must then end the loop.
  virtual bool apply_binary_update() = 0;
  // Starts one detached tunnel worker that posts its reply as RunPageScript through `proxy`.
  virtual void start_tunnel_worker(LoopProxy proxy) = 0;
  // The backend's current icon: exactly size * size * 4 bytes, or nothing (800 ms limit).
  virtual std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size) = 0;
};

}  // namespace qirano
