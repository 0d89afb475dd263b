// What the shell core asks of backend supervision; the real one lives in src/backend, tests use fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/event_loop.h"

namespace qirano {

enum class BackendPort {
  Usable,             // this user's backend answers, or start-up may go on without one
  HeldByAnotherUser,  // another user's program (or one that cannot be attributed) listens: nothing was sent to it
};

class BackendServices {
 public:
  virtual ~BackendServices() = default;
  // Start-up step 1: delete leftovers of an earlier update. Never fails.
  virtual void remove_stale_binaries() = 0;
  // Start-up step 2: make sure the backend answers, launching it and waiting a bounded time if needed. Nothing
  // is sent to a listener on the backend's port that is not this user's: start-up must then end.
  virtual BackendPort ensure_backend() = 0;
  // Any thread: true unless a program of another user (or one that cannot be attributed) listens on the
  // backend's port. Asked before each request a page makes for its start page again.
  virtual bool backend_port_trusted() = 0;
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
