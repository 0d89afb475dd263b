/*
 * Formats the dispatcher's debug lines about page messages. Most functions return before building
 * any text when debug_log_on is false. Page texts, addresses and rejection descriptions go through
 * debug_excerpt. Foreign pages are named by page_origin alone, and other addresses by
 * loggable_page_address.
 */
#include "bridge/page_message_log.h"

#include "diagnostics/debug_log.h"
#include "types/page_address.h"

namespace qirano {

std::string page_origin(std::string_view url) {
  const auto scheme_end = url.find(':');
  if (scheme_end == std::string_view::npos) return std::string(url);
  // Opaque URLs (about:, data:, blob:...) have no host to show; the scheme says enough.
  if (url.substr(scheme_end, 3) != "://") return std::string(url.substr(0, scheme_end + 1));
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Uses rfind so that an '@' inside the user part still leaves only the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string origin(url.substr(0, scheme_end + 3));
  origin += authority;
  return origin;
}

void log_foreign_page_message(std::string_view page_url, std::string_view text) {
  if (!debug_log_on()) return;
  debug_log("page message dropped: foreign origin ", debug_excerpt(page_origin(page_url)), "; text ",
            debug_excerpt(text));
}

void log_rejected_page_message(const IpcRejection& rejection, std::string_view page_url, std::string_view text) {
  if (!debug_log_on()) return;
  const std::string_view kind = to_string(rejection.kind);
  std::string reason(kind);
  // The description is added only when it says more than the kind's text. A TrailingCharacters
  // rejection, whose two texts are equal, prints once.
  if (!rejection.description.empty() && rejection.description != kind) {
    reason += " (" + debug_excerpt(rejection.description) + ")";
  }
  debug_log("page message dropped: ", reason, "; page ", debug_excerpt(loggable_page_address(page_url)), "; text ",
            debug_excerpt(text));
}

void log_accepted_page_message(std::string_view tag) { debug_log("page message: ", tag); }

void log_unposted_page_message(std::string_view tag) {
  debug_log("page message dropped: ", tag, " came after the event loop ended");
}

void log_refused_external_open(std::string_view url) {
  if (!debug_log_on()) return;
  debug_log("open_external dropped: not an http, https or mailto address: ", debug_excerpt(loggable_page_address(url)));
}

void log_external_open(bool started) {
  debug_log("open_external: ", started ? "handed to the system's handler" : "the system's handler did not start");
}

}  // namespace qirano
