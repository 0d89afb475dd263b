#include "backend/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "diagnostics/debug_log.h"

namespace qirano {
namespace {

constexpr long WHOLE_EXCHANGE_LIMIT_MS = 800;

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

// Tracks the response head so a request can stop right after it: the status of the final (non-1xx) response,
// and whether its header block has ended.
struct ResponseHead {
  long status = 0;
  bool complete = false;
  bool stop_at_end = false;  // abort the transfer once the head is complete (body unwanted)
};

// A failed status makes the body irrelevant: stop there.
bool stop_after(const ResponseHead& head) { return head.stop_at_end || head.status >= 400; }

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* head = static_cast<ResponseHead*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    head->status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      head->status = head->status * 10 + (line[i] - '0');
    }
  } else if (line == "\r\n" || line == "\n") {
    if (head->status >= 200) {
      head->complete = true;
      if (stop_after(*head)) return 0;
    }
  }
  return size * count;
}

// Creates a handle with what all three requests share: no proxy (the backend is always on loopback, and a
// proxy from the environment would swallow these requests), no signals, no state carried between calls.
CurlHandle new_request(const std::string& url, ResponseHead& head) {
  if (!curl_ready()) return nullptr;
  CurlHandle curl(curl_easy_init());
  if (!curl) return nullptr;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &head);
  return curl;
}

// Appends the body up to `cap` bytes; one byte more aborts the transfer.
struct BodySink {
  std::string bytes;
  std::size_t cap = std::string::npos;
  bool overflowed = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t length = size * count;
  if (length > sink->cap - sink->bytes.size()) {
    sink->overflowed = true;
    return 0;
  }
  sink->bytes.append(data, length);
  return length;
}

// What an exchange came to, for the debug log: the final status when a response head arrived, else libcurl's
// reason. Never any of the body.
std::string seen(const ResponseHead& head, CURLcode code) {
  if (head.complete) return "status " + std::to_string(head.status);
  return std::string("no answer: ") + curl_easy_strerror(code);
}

std::string icon_seen(const ResponseHead& head, CURLcode code, const BodySink& body, std::uint32_t expected) {
  std::string text = seen(head, code);
  if (!head.complete || head.status >= 400) return text + ", not used";
  text += body.overflowed ? ", more than " + std::to_string(body.cap) : ", " + std::to_string(body.bytes.size());
  text += " bytes (" + std::to_string(expected) + " expected)";
  if (code != CURLE_OK && !body.overflowed) text += std::string(", cut short: ") + curl_easy_strerror(code);
  return text + (code == CURLE_OK && body.bytes.size() == expected ? ", used" : ", not used");
}

std::string url_of(std::string_view base_url, std::string_view path) {
  std::string url(base_url);
  url += path;
  return url;
}

}  // namespace

bool backend_is_running(std::string_view base_url) { return check_backend_status(base_url).running; }

BackendStatus check_backend_status(std::string_view base_url) {
  ResponseHead head;
  head.stop_at_end = true;
  auto curl = new_request(url_of(base_url, "/api/status"), head);
  if (!curl) return {false, "no answer: the request could not be set up"};
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, WHOLE_EXCHANGE_LIMIT_MS);
  BodySink ignored;
  ignored.cap = 0;  // never reached (the head ends first), but keeps libcurl from printing a body
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &ignored);
  // Ends in a write error when cut short right after the head, as intended.
  const CURLcode code = curl_easy_perform(curl.get());
  return {head.complete && head.status < 400, seen(head, code)};
}

std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t size, std::string_view base_url) {
  const std::uint32_t expected = size * size * 4;  // unsigned 32-bit, as the icon contract states
  ResponseHead head;
  auto curl = new_request(url_of(base_url, "/api/os/appearance/app-icon.rgba?size=" + std::to_string(size)), head);
  if (!curl) return std::nullopt;
  BodySink body;
  body.cap = static_cast<std::size_t>(expected) + 64;
  body.bytes.reserve(expected);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, WHOLE_EXCHANGE_LIMIT_MS);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(curl.get());
  const bool usable = code == CURLE_OK && head.complete && head.status < 400 && body.bytes.size() == expected;
  if (debug_log_on()) debug_log("icon request (size ", size, "): ", icon_seen(head, code, body, expected));
  if (!usable) return std::nullopt;
  return std::vector<std::uint8_t>(body.bytes.begin(), body.bytes.end());
}

std::optional<nlohmann::json> post_tunnel_start(std::string_view base_url) {
  static constexpr std::string_view REQUEST_BODY = R"({"action":"start"})";
  ResponseHead head;
  auto curl = new_request(url_of(base_url, "/api/os/tunnel"), head);
  if (!curl) return std::nullopt;
  HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return std::nullopt;
  BodySink body;
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, REQUEST_BODY.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(REQUEST_BODY.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK || !head.complete || head.status >= 400) {
    debug_log("tunnel request: ", seen(head, code));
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
  auto reply = nlohmann::json::parse(body.bytes, depth_check, /*allow_exceptions=*/false);
  // The reply's content is the backend's business (it may carry an address meant for one phone): only its fate.
  if (reply.is_discarded() || too_deep) {
    debug_log("tunnel request: ", seen(head, code), ", but the reply is ",
              too_deep ? "nested too deep" : "not one JSON value");
    return std::nullopt;
  }
  debug_log("tunnel request: ", seen(head, code), ", reply is one JSON value");
  return reply;
}

}  // namespace qirano
