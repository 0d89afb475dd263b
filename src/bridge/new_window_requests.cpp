// New-window requests: the sender check of page messages, then a short scheme allow-list.
#include "bridge/new_window_requests.h"

#include <string>

#include "bridge/ipc_dispatcher.h"

namespace qirano {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme in lower case, or empty when the text does not start with one.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(url[0])) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(is_ascii_alpha(c) ? (c | 0x20) : c);
  }
  return scheme;
}

}  // namespace

bool is_external_url(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  const std::string scheme = scheme_of(url);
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

void handle_new_window_request(UrlOpener& opener, std::string_view url, std::string_view document_url) {
  if (!is_trusted_origin(document_url) || !is_external_url(url)) return;
  opener.open_url(std::string(url));  // a failure is dropped: there is no one to tell
}

NewWindowCallback make_new_window_callback(UrlOpener& opener) {
  return [&opener](const std::string& url, const std::string& document_url) {
    handle_new_window_request(opener, url, document_url);
  };
}

}  // namespace qirano
