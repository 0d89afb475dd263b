// HTTP port: one plain HTTP/1.1 exchange with a server on loopback, never through a proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace qirano {

struct HttpRequest {
  std::string url;  // http://host:port/path?query
  bool post = false;
  std::string body;          // sent when `post`
  std::string content_type;  // sent when `post` and not empty
  // For the whole exchange, connection to last byte; nothing: no limit.
  std::optional<std::chrono::milliseconds> limit;
  // Stop once the final response head has arrived: the body is not wanted.
  bool head_only = false;
  // Reading stops, and the exchange fails, once the body would grow past this many bytes.
  std::size_t body_cap = static_cast<std::size_t>(-1);
};

struct HttpReply {
  bool head = false;  // the final (non-1xx) response head arrived
  long status = 0;    // its status
  // The body read so far. A status of 400 or more makes the body irrelevant: reading stops after the head.
  std::string body;
  bool complete = false;    // the exchange ended as asked: the body read to its end, or the head for head_only
  bool overflowed = false;  // the body went past body_cap
  std::string failure;      // why the exchange did not complete, in the transport's words
};

// Thread-safe; each call is independent. Each build links one implementation: libcurl (platform/curl) on
// Linux, WinHTTP (platform/win32) on Windows.
HttpReply http_exchange(const HttpRequest& request);

}  // namespace qirano
