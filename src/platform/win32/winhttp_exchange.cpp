// The HTTP port on WinHTTP (placeholder until the WinHTTP exchange lands).
#include "platform/http.h"

namespace qirano {

HttpReply http_exchange(const HttpRequest&) {
  HttpReply reply;
  reply.failure = "not implemented";
  return reply;
}

}  // namespace qirano
