// The IPC dispatcher: sender check, strict parse, then one posted event or one URL handed to the opener.
#include "bridge/ipc_dispatcher.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/ipc_message.h"
#include "bridge/page_message_log.h"
#include "types/page_address.h"

namespace qirano {
bool is_trusted_origin(std::string_view url) { return is_backend_origin(url); }

IpcDispatcher::IpcDispatcher(LoopProxy proxy, UrlOpener& opener) : proxy_(std::move(proxy)), opener_(opener) {}

void IpcDispatcher::handle_ipc_message(std::string_view text, std::string_view page_url) {
  if (!is_trusted_origin(page_url)) return log_foreign_page_message(page_url, text);
  auto parsed = parse_ipc_message(text);
  auto* message = std::get_if<IpcMessage>(&parsed);
  if (message == nullptr) return log_rejected_page_message(std::get<IpcRejection>(parsed), page_url, text);
  const std::string_view tag = ipc_tag(*message);
  log_accepted_page_message(tag);
  std::visit(
      [this, tag](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, OpenExternal>) {
          // Web and mail addresses only: anything else (a local path, file:, a share, a scheme that starts a
          // program) would reach the system's opener.
          if (!is_external_url(m.url)) return log_refused_external_open(m.url);
          log_external_open(opener_.open_url(m.url));  // a failure is dropped: there is no one to tell
        } else {
          // False once the loop has ended: the event is dropped.
          if (!proxy_.post(UserEvent{std::forward<decltype(m)>(m)})) log_unposted_page_message(tag);
        }
      },
      std::move(*message));
}

}  // namespace qirano
