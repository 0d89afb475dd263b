// The HTTP port on libcurl: one easy handle per exchange, no proxy, no signals, nothing kept between calls.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace qirano {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init is not guaranteed thread-safe on every build; do it once, before any handle exists.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Exchange {
  const HttpRequest& request;
  HttpReply reply;
  bool head_ended = false;  // the final response's header block has ended
};

// A failed status makes the body irrelevant: stop there, as for a request that wants no body.
bool stop_after_head(const Exchange& exchange) { return exchange.request.head_only || exchange.reply.status >= 400; }

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    long status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      status = status * 10 + (line[i] - '0');
    }
    exchange->reply.status = status;
  } else if (line == "\r\n" || line == "\n") {
    if (exchange->reply.status >= 200) {
      exchange->reply.head = true;
      exchange->head_ended = true;
      if (stop_after_head(*exchange)) return 0;
    }
  }
  return size * count;
}

// Appends the body up to the cap; one byte more aborts the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  std::string& body = exchange->reply.body;
  if (length > exchange->request.body_cap - body.size()) {
    exchange->reply.overflowed = true;
    return 0;
  }
  body.append(data, length);
  return length;
}

}  // namespace

HttpReply http_exchange(const HttpRequest& request) {
  Exchange exchange{request, {}};
  HttpReply& reply = exchange.reply;
  if (!curl_ready()) {
    reply.failure = "the request could not be set up";
    return reply;
  }
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    reply.failure = "the request could not be set up";
    return reply;
  }
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // The server is always on loopback, and a proxy from the environment would swallow the request.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  if (request.limit) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limit->count()));
  HeaderList headers;
  if (request.post) {
    if (!request.content_type.empty()) {
      headers.reset(curl_slist_append(nullptr, ("Content-Type: " + request.content_type).c_str()));
      if (!headers) {
        reply.failure = "the request could not be set up";
        return reply;
      }
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  const CURLcode code = curl_easy_perform(h);
  // Cut short right after the head on purpose: that is the exchange asked for.
  reply.complete = code == CURLE_OK || (exchange.head_ended && request.head_only);
  if (!reply.complete) reply.failure = curl_easy_strerror(code);
  return reply;
}

}  // namespace qirano
