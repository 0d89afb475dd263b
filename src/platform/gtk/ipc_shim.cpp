// The page-side window.ipc channel of the WebKit views and the check that a message came through it.
#include "platform/gtk/ipc_shim.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace qirano::gtk {

Result<std::string> make_ipc_secret() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // Without the kernel's generator there is no secret a page could not guess: no view is made.
    if (got <= 0) {
      const int code = got < 0 ? errno : EIO;
      const std::string cause = std::generic_category().message(code);
      return Result<std::string>::failure(
          Error::native(ErrorCategory::Errno, code, "no random bytes for the message secret: " + cause));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string secret;
  for (auto byte : bytes) {
    secret += HEX[byte >> 4];
    secret += HEX[byte & 0x0f];
  }
  return Result<std::string>::success(std::move(secret));
}

std::string ipc_shim_script(std::string_view secret) {
  // The handler and its postMessage are captured before any page script runs, so a page cannot
  // intercept the secret by replacing them later. Only strings are forwarded.
  std::string script =
      "(function () {\n"
      "  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.";
  script += IPC_HANDLER_NAME;
  script +=
      ";\n"
      "  if (!handler) return;\n"
      "  var send = handler.postMessage.bind(handler);\n"
      "  var secret = \"";
  script += secret;
  // The address of this document, taken before any page script runs: every message names the document that
  // posted it, even while the view is already loading the next one. A serialised URL never holds a line feed.
  script +=
      "\";\n"
      "  var page = String(location.href);\n"
      "  var ipc = Object.freeze({ postMessage: function (text) {\n"
      "    if (typeof text === \"string\") send(secret + page + \"\\n\" + text);\n"
      "  } });\n"
      "  Object.defineProperty(window, \"ipc\", { value: ipc, writable: false, configurable: false });\n"
      "})();\n";
  return script;
}

std::optional<ShimMessage> open_ipc_envelope(std::string_view message, std::string_view secret) {
  if (secret.empty() || !message.starts_with(secret)) return std::nullopt;
  message.remove_prefix(secret.size());
  const auto end_of_url = message.find('\n');
  if (end_of_url == std::string_view::npos) return std::nullopt;
  return ShimMessage{std::string(message.substr(0, end_of_url)), std::string(message.substr(end_of_url + 1))};
}

}  // namespace qirano::gtk
