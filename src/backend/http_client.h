// The three requests the shell makes to its backend over plain HTTP on loopback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "types/backend_origin.h"

namespace qirano {

// Each call is independent and thread-safe. `base_url` is fixed in the shell; tests point it elsewhere.

// GET /api/status: true when a status below 400 arrives within 800 ms; the body is never read.
bool backend_is_running(std::string_view base_url = BACKEND_BASE_URL);

// The same check, with what it saw for the debug log ("status 200", "no answer: <transport error>").
struct BackendStatus {
  // Implicit, so that a check knowing no more than the answer (as in the tests) still fits where one is asked for.
  BackendStatus(bool answered) : running(answered), seen(answered ? "answers" : "no answer") {}
  BackendStatus(bool answered, std::string what) : running(answered), seen(std::move(what)) {}
  bool running = false;
  std::string seen;
};
BackendStatus check_backend_status(std::string_view base_url = BACKEND_BASE_URL);

// GET /api/os/appearance/app-icon.rgba?size=N within 800 ms: the body when it is exactly size * size * 4 bytes.
std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size,
                                                             std::string_view base_url = BACKEND_BASE_URL);

// Arrays and objects nested deeper than this make a tunnel reply unusable.
inline constexpr int MAX_TUNNEL_REPLY_NESTING = 256;

// The most any reply body of the backend may hold; a longer one is not read to its end and not used.
inline constexpr std::size_t MAX_BACKEND_REPLY_BYTES = 1024 * 1024;
// The tunnel's backend may take its time to reach the outside, but not for ever.
inline constexpr std::chrono::milliseconds TUNNEL_REQUEST_LIMIT{60000};

// POST /api/os/tunnel {"action":"start"} within `limit`: the reply when it is one JSON value of at most
// MAX_BACKEND_REPLY_BYTES, nested at most MAX_TUNNEL_REPLY_NESTING deep.
std::optional<nlohmann::json> post_tunnel_start(std::string_view base_url = BACKEND_BASE_URL,
                                                std::chrono::milliseconds limit = TUNNEL_REQUEST_LIMIT);

}  // namespace qirano
