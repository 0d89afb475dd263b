// The IPC dispatcher: sender check, strict parse, then one posted event or one URL handed to the opener.
#include "bridge/ipc_dispatcher.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/ipc_message.h"
#include "bridge/page_message_log.h"
#include "types/backend_origin.h"

namespace qirano {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_trusted_origin(std::string_view url) {
  // Scheme: compared without regard to ASCII case, as URL parsing lowercases it.
  constexpr std::string_view scheme = BACKEND_SCHEME;
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = url[i];
    if (!is_ascii_alpha(c) || static_cast<char>(c | 0x20) != scheme[i]) return false;
  }
  if (url.substr(4, 3) != "://") return false;
  std::string_view rest = url.substr(scheme.size());
  // The authority runs to the first path, query or fragment delimiter. Credentials ("x@127.0.0.1:5115"),
  // other spellings of the host or port, and anything left over make it foreign.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return authority == BACKEND_AUTHORITY;
}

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
          log_external_open(opener_.open_url(m.url));  // a failure is dropped: there is no one to tell
        } else {
          // False once the loop has ended: the event is dropped.
          if (!proxy_.post(UserEvent{std::forward<decltype(m)>(m)})) log_unposted_page_message(tag);
        }
      },
      std::move(*message));
}

}  // namespace qirano
