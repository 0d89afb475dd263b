// The page-side window.ipc channel of the WebKit views and the check that a message came through it.
#include "platform/gtk/ipc_shim.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace qirano::gtk {

std::string make_ipc_secret() {
  std::array<std::uint8_t, 16> bytes{};
  bool filled = false;
  if (std::FILE* source = std::fopen("/dev/urandom", "rb")) {
    filled = std::fread(bytes.data(), 1, bytes.size(), source) == bytes.size();
    std::fclose(source);
  }
  if (!filled) {
    // GLib seeds its generator from the system's random source as well.
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(g_random_int_range(0, 256));
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string secret;
  for (auto byte : bytes) {
    secret += HEX[byte >> 4];
    secret += HEX[byte & 0x0f];
  }
  return secret;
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
  script +=
      "\";\n"
      "  var ipc = Object.freeze({ postMessage: function (text) { if (typeof text === \"string\") send(secret + text); } });\n"
      "  Object.defineProperty(window, \"ipc\", { value: ipc, writable: false, configurable: false });\n"
      "})();\n";
  return script;
}

std::optional<std::string> strip_ipc_secret(std::string_view message, std::string_view secret) {
  if (secret.empty() || !message.starts_with(secret)) return std::nullopt;
  message.remove_prefix(secret.size());
  return std::string(message);
}

}  // namespace qirano::gtk
