// The HTTP port on WinHTTP: synchronous calls, no proxy, the time limit shared out over the phases as they come.
#include <windows.h>
// after windows.h
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "platform/http.h"
#include "platform/win32/win32_text.h"
#include "types/handle.h"

namespace qirano {
namespace {

void close_internet(HINTERNET handle) { WinHttpCloseHandle(handle); }
using InternetHandle = Handle<HINTERNET, close_internet>;

using Clock = std::chrono::steady_clock;

// The transport's words for an error, as libcurl gives its own.
std::string error_text(DWORD error) {
  const std::string text = system_message(error, GetModuleHandleW(L"winhttp.dll"));
  const std::string code = "WinHTTP error " + std::to_string(error);
  return text.empty() ? code : text + " (" + code + ")";
}

// One limit for the whole exchange: each blocking phase may take only what is left of it.
class Deadline {
 public:
  explicit Deadline(const std::optional<std::chrono::milliseconds>& limit) {
    if (limit) end_ = Clock::now() + *limit;
  }
  // Gives the handle's next blocking calls the time that is left; false once none is.
  bool arm(HINTERNET handle) const {
    if (!end_) return WinHttpSetTimeouts(handle, 0, 0, 0, 0);  // 0: no limit
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end_ - Clock::now()).count();
    if (left <= 0) return false;
    const int ms = static_cast<int>(std::min<long long>(left, 0x7fffffff));
    return WinHttpSetTimeouts(handle, ms, ms, ms, ms);
  }

 private:
  std::optional<Clock::time_point> end_;
};

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

std::optional<Target> crack(const std::string& url) {
  if (url.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wide.empty() || !WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP) return std::nullopt;
  Target target;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";
  return target;
}

// What stopped the exchange, in WinHTTP's words; a phase that had no time left counts as timed out.
void fail(HttpReply& reply, DWORD error) { reply.failure = error_text(error); }

}  // namespace

HttpReply http_exchange(const HttpRequest& request) {
  HttpReply reply;
  const Deadline deadline(request.limit);
  const auto target = crack(request.url);
  if (!target) {
    reply.failure = "the request could not be set up";
    return reply;
  }
  // The server is always on loopback: no proxy, whatever the system or the environment names.
  const InternetHandle session(
      WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    reply.failure = "the request could not be set up";
    return reply;
  }
  const InternetHandle connection(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
  const InternetHandle exchange(connection ? WinHttpOpenRequest(connection.get(), request.post ? L"POST" : L"GET",
                                                                target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                                WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                           : nullptr);
  if (!exchange) {
    reply.failure = "the request could not be set up";
    return reply;
  }
  // As the libcurl client: no redirects followed, no cookies, no authentication round trips.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(exchange.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features));

  std::wstring headers;
  if (request.post && !request.content_type.empty()) headers = L"Content-Type: " + to_wide(request.content_type);
  const DWORD body_size = request.post ? static_cast<DWORD>(request.body.size()) : 0;
  void* body = request.post && !request.body.empty() ? const_cast<char*>(request.body.data()) : nullptr;
  if (!deadline.arm(exchange.get())) {
    fail(reply, ERROR_WINHTTP_TIMEOUT);
    return reply;
  }
  if (!WinHttpSendRequest(exchange.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()), body, body_size, body_size, 0)) {
    fail(reply, GetLastError());
    return reply;
  }
  if (!deadline.arm(exchange.get())) {
    fail(reply, ERROR_WINHTTP_TIMEOUT);
    return reply;
  }
  if (!WinHttpReceiveResponse(exchange.get(), nullptr)) {
    fail(reply, GetLastError());
    return reply;
  }
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    fail(reply, GetLastError());
    return reply;
  }
  reply.head = true;
  reply.status = static_cast<long>(status);
  if (request.head_only) {
    reply.complete = true;
    return reply;
  }
  // A failed status makes the body irrelevant: the exchange ends here, cut short.
  if (reply.status >= 400) {
    reply.failure = "the body of a failed status is not read";
    return reply;
  }

  std::array<char, 16384> chunk{};
  for (;;) {
    if (!deadline.arm(exchange.get())) {
      fail(reply, ERROR_WINHTTP_TIMEOUT);
      return reply;
    }
    // One byte past the cap is enough to know the body is too long.
    const std::size_t room = request.body_cap - reply.body.size();
    const auto wanted = static_cast<DWORD>(room >= chunk.size() ? chunk.size() : room + 1);
    DWORD got = 0;
    if (!WinHttpReadData(exchange.get(), chunk.data(), wanted, &got)) {
      fail(reply, GetLastError());
      return reply;
    }
    if (got == 0) break;  // the end of the body
    if (got > room) {
      reply.overflowed = true;
      reply.failure = "the body is longer than " + std::to_string(request.body_cap) + " bytes";
      return reply;
    }
    reply.body.append(chunk.data(), got);
  }
  reply.complete = true;
  return reply;
}

}  // namespace qirano
