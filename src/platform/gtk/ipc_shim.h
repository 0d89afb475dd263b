// The page-side window.ipc channel of the WebKit views and the check that a message came through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qirano::gtk {

// Name of the WebKit script message handler the shim forwards to.
inline constexpr std::string_view IPC_HANDLER_NAME = "qiranoIpc";

// 32 lowercase hex characters from the system's random source.
std::string make_ipc_secret();

// Document-start script defining window.ipc.postMessage; it prefixes every string with `secret`,
// which lives only in the script's closure.
std::string ipc_shim_script(std::string_view secret);

// The posted text without the prefix, or nothing when it does not start with `secret`.
std::optional<std::string> strip_ipc_secret(std::string_view message, std::string_view secret);

}  // namespace qirano::gtk
