// Debug-log lines for page messages the dispatcher drops or carries out; written only while the log is on.
#pragma once

#include <string_view>

#include "bridge/ipc_message.h"

namespace qirano {

// The origin of a page URL as the log shows it: scheme, host and port, never the credentials or the path.
std::string page_origin(std::string_view url);

void log_foreign_page_message(std::string_view page_url, std::string_view text);
void log_rejected_page_message(const IpcRejection& rejection, std::string_view page_url, std::string_view text);
// Accepted messages are named by their tag only: their fields may hold what a page would not want printed.
void log_accepted_page_message(std::string_view tag);
void log_unposted_page_message(std::string_view tag);
void log_refused_external_open(std::string_view url);
void log_external_open(bool started);

}  // namespace qirano
