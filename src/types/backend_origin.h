// The backend's address: the only origin the shell loads pages from, talks to and takes messages from.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

inline constexpr std::string_view BACKEND_BASE_URL = "http://127.0.0.1:5115";
inline constexpr std::string_view BACKEND_SCHEME = "http://";
// "127.0.0.1:5115": host and port as a serialised URL of that origin writes them.
inline constexpr std::string_view BACKEND_AUTHORITY = BACKEND_BASE_URL.substr(BACKEND_SCHEME.size());
static_assert(BACKEND_BASE_URL.starts_with(BACKEND_SCHEME));

// The backend's address followed by `path_and_query` ("/app?island=1").
inline std::string backend_url(std::string_view path_and_query) {
  std::string url(BACKEND_BASE_URL);
  url += path_and_query;
  return url;
}

}  // namespace qirano
