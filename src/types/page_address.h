// What the shell tells apart in a page's address: the backend's own origin, the addresses it may hand to the
// system's handler, and the part of an address a log may show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/backend_origin.h"

namespace qirano {

namespace page_address_detail {
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme in lower case, or empty when the text does not start with one.
inline std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(url[0])) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(is_ascii_alpha(c) ? (c | 0x20) : c);
  }
  return scheme;
}
}  // namespace page_address_detail

// The origin of an absolute hierarchical URL as "scheme://authority", the scheme in lower case; nothing for a URL
// without "://" after its scheme, or with credentials before its host. The authority runs to the first path,
// query or fragment delimiter and is kept as written: other spellings of a host or port are other origins.
inline std::optional<std::string> url_origin(std::string_view url) {
  std::string origin = page_address_detail::scheme_of(url);
  if (origin.empty() || url.substr(origin.size(), 3) != "://") return std::nullopt;
  const std::string_view rest = url.substr(origin.size() + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  origin += "://";
  origin += authority;
  return origin;
}

// Whether `url` has the origin of `home_url`, which must have one.
inline bool has_origin_of(std::string_view url, std::string_view home_url) {
  const auto home = url_origin(home_url);
  return home && url_origin(url) == home;
}

// True only when the URL's origin is exactly BACKEND_BASE_URL: scheme (any case), host and an explicit port,
// no credentials. Because the backend's port is not http's default, a serialised URL of that origin always
// writes it, so a URL without a port is foreign.
inline bool is_backend_origin(std::string_view url) { return url_origin(url) == BACKEND_BASE_URL; }

// An absolute http or https URL with a host, or a mailto URL (scheme in any case), free of spaces and control
// characters, as a serialised URL always is: the only addresses the shell hands to the system's handler.
inline bool is_external_url(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  const std::string scheme = page_address_detail::scheme_of(url);
  if (scheme == "mailto") return true;
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The host follows any credentials and precedes any port.
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return !authority.empty() && authority.front() != ':';
}

// A page's address as a log shows it: scheme, host, port and path; never credentials, query or fragment, which
// may carry what a page would not want printed. Opaque addresses (about:, data:, mailto:...) show their scheme.
inline std::string loggable_page_address(std::string_view url) {
  const auto scheme_end = url.find(':');
  if (scheme_end == std::string_view::npos) return {};
  if (url.substr(scheme_end, 3) != "://") return std::string(url.substr(0, scheme_end + 1));
  std::string_view rest = url.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  rest.remove_prefix(authority.size());
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string shown(url.substr(0, scheme_end + 3));
  shown += authority;
  shown += rest.substr(0, rest.find_first_of("?#"));
  return shown;
}

}  // namespace qirano
