// Navigation and script rules for web view ports: one origin per view, the one of its start URL.
#include "platform/page_navigation.h"

#include "types/page_address.h"

namespace qirano {

NavigationVerdict top_level_navigation_verdict(std::string_view home_url, std::string_view document_url,
                                               std::string_view target_url, bool redirect) {
  if (has_origin_of(target_url, home_url)) return NavigationVerdict::Load;
  if (!redirect && has_origin_of(document_url, home_url) && is_external_url(target_url)) {
    return NavigationVerdict::HandOver;
  }
  return NavigationVerdict::Refuse;
}

bool may_run_shell_scripts(std::string_view home_url, std::string_view committed_url) {
  return has_origin_of(committed_url, home_url);
}

std::string origin_script_pattern(std::string_view home_url) {
  // User-script patterns name a host, never a port: the port is left to origin_script_condition.
  std::string origin = url_origin(home_url).value_or("");
  const auto host_start = origin.find("://") + 3;
  if (const auto port = origin.rfind(':');
      port != std::string::npos && port >= host_start && origin.find(']', port) == std::string::npos) {
    origin.resize(port);
  }
  return origin + "/*";
}

std::string origin_script_condition(std::string_view home_url) {
  // The origin is made of URL characters only: no quote or backslash can end the literal early.
  std::string condition = "window.location.origin === \"";
  for (char c : url_origin(home_url).value_or("")) {
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) condition += c;
  }
  condition += "\"";
  return condition;
}

}  // namespace qirano
