#include "backend/http_client.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "diagnostics/debug_log.h"
#include "platform/http.h"

namespace qirano {
namespace {

constexpr std::chrono::milliseconds WHOLE_EXCHANGE_LIMIT{800};

// What an exchange came to, for the debug log: the final status when a response head arrived, else the
// transport's reason. Never any of the body.
std::string seen(const HttpReply& reply) {
  if (reply.head) return "status " + std::to_string(reply.status);
  return "no answer: " + reply.failure;
}

std::string icon_seen(const HttpReply& reply, std::size_t cap, std::uint32_t expected) {
  std::string text = seen(reply);
  if (!reply.head || reply.status >= 400) return text + ", not used";
  text += reply.overflowed ? ", more than " + std::to_string(cap) : ", " + std::to_string(reply.body.size());
  text += " bytes (" + std::to_string(expected) + " expected)";
  if (!reply.complete && !reply.overflowed) text += ", cut short: " + reply.failure;
  return text + (reply.complete && reply.body.size() == expected ? ", used" : ", not used");
}

std::string url_of(std::string_view base_url, std::string_view path) {
  std::string url(base_url);
  url += path;
  return url;
}

}  // namespace

bool backend_is_running(std::string_view base_url) { return check_backend_status(base_url).running; }

BackendStatus check_backend_status(std::string_view base_url) {
  HttpRequest request;
  request.url = url_of(base_url, "/api/status");
  request.limit = WHOLE_EXCHANGE_LIMIT;
  request.head_only = true;
  const HttpReply reply = http_exchange(request);
  return {reply.head && reply.status < 400, seen(reply)};
}

std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size, std::string_view base_url) {
  const std::uint32_t expected = size * size * 4;  // unsigned 32-bit, as the icon contract states
  HttpRequest request;
  request.url = url_of(base_url, "/api/os/appearance/app-icon.rgba?size=" + std::to_string(size));
  request.limit = WHOLE_EXCHANGE_LIMIT;
  request.body_cap = std::min(static_cast<std::size_t>(expected) + 64, MAX_BACKEND_REPLY_BYTES);
  const HttpReply reply = http_exchange(request);
  const bool usable = reply.complete && reply.head && reply.status < 400 && reply.body.size() == expected;
  if (debug_log_on()) debug_log("icon request (size ", size, "): ", icon_seen(reply, request.body_cap, expected));
  if (!usable) return std::nullopt;
  return std::vector<std::uint8_t>(reply.body.begin(), reply.body.end());
}

std::optional<nlohmann::json> post_tunnel_start(std::string_view base_url, std::chrono::milliseconds limit) {
  HttpRequest request;
  request.url = url_of(base_url, "/api/os/tunnel");
  request.limit = limit;
  request.body_cap = MAX_BACKEND_REPLY_BYTES;
  request.post = true;
  request.body = R"({"action":"start"})";
  request.content_type = "application/json";
  const HttpReply answer = http_exchange(request);
  if (!answer.complete || !answer.head || answer.status >= 400) {
    if (answer.overflowed) {
      debug_log("tunnel request: ", seen(answer), ", but the reply is longer than ", MAX_BACKEND_REPLY_BYTES, " bytes");
    } else {
      debug_log("tunnel request: ", seen(answer));
    }
    return std::nullopt;
  }
  // Standard JSON: exactly one value, then only blanks, tabs, line feeds and carriage returns. Parsing is
  // iterative, but writing the value back out recurses once per level: a reply nested deeper than any real one
  // would overflow the worker's stack there, so it is dropped here.
  bool too_deep = false;
  const auto depth_check = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= MAX_TUNNEL_REPLY_NESTING) {
      too_deep = true;
    }
    return true;
  };
  auto reply = nlohmann::json::parse(answer.body, depth_check, /*allow_exceptions=*/false);
  // The reply's content is the backend's business (it may carry an address meant for one phone): only its fate.
  if (reply.is_discarded() || too_deep) {
    debug_log("tunnel request: ", seen(answer), ", but the reply is ",
              too_deep ? "nested too deep" : "not one JSON value");
    return std::nullopt;
  }
  debug_log("tunnel request: ", seen(answer), ", reply is one JSON value");
  return reply;
}

}  // namespace qirano
