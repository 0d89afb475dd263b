// The page-side window.ipc channel of the WebKit views and the check that a message came through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/result.h"

namespace qirano::gtk {

// Name of the WebKit script message handler the shim forwards to.
inline constexpr std::string_view IPC_HANDLER_NAME = "qiranoIpc";

// 32 lowercase hex characters from the kernel's cryptographic generator (getrandom); an error, never a weaker
// secret, when it cannot be had.
Result<std::string> make_ipc_secret();

// Document-start script defining window.ipc.postMessage; it sends every string as `secret`, the posting
// document's URL and a line feed, then the text. The secret lives only in the script's closure.
std::string ipc_shim_script(std::string_view secret);

struct ShimMessage {
  std::string page_url;  // the document that posted
  std::string text;      // exactly as the page passed it
};

// Nothing unless the message starts with `secret` and carries a URL.
std::optional<ShimMessage> open_ipc_envelope(std::string_view message, std::string_view secret);

}  // namespace qirano::gtk
