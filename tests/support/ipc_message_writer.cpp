/*
 * Serializes an IpcMessage to JSON with "type" first, taken from ipc_tag, and the message's own
 * fields after it in a fixed order, since ordered_json keeps insertion order. A kind of message
 * with no branch below writes only its type.
 */
#include "support/ipc_message_writer.h"

#include <nlohmann/json.hpp>
#include <type_traits>

namespace qirano::testing {
namespace {

using ordered_json = nlohmann::ordered_json;

// An absent optional adds no key at all, so a SetIslandConfig with nothing set writes only its
// type.
template <class T>
void put(ordered_json& j, const char* name, const std::optional<T>& value) {
  if (value) j[name] = *value;
}

}  // namespace

std::string write_ipc_message(const IpcMessage& message) {
  ordered_json j;
  j["type"] = std::string(ipc_tag(message));
  std::visit(
      [&j](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, DragWindow>) {
          j["source"] = m.source;
        } else if constexpr (std::is_same_v<M, SetIslandExpanded>) {
          j["expanded"] = m.expanded;
        } else if constexpr (std::is_same_v<M, SetIslandConfig>) {
          put(j, "width_pct", m.width_pct);
          put(j, "height_pct", m.height_pct);
          put(j, "position", m.position);
          put(j, "islandShape", m.islandShape);
          put(j, "always_on_top", m.always_on_top);
          put(j, "raw_json", m.raw_json);
        } else if constexpr (std::is_same_v<M, SetAppIcon>) {
          j["preset"] = m.preset;
        } else if constexpr (std::is_same_v<M, SetOnboardingStage>) {
          j["active"] = m.active;
          j["start_step"] = m.start_step;
          j["force"] = m.force;
        } else if constexpr (std::is_same_v<M, SetOnboardingClickThrough>) {
          j["ignore"] = m.ignore;
        } else if constexpr (std::is_same_v<M, OpenExternal>) {
          j["url"] = m.url;
        }
      },
      message);
  // dump with no indent gives compact one-line text.
  return j.dump();
}

}  // namespace qirano::testing
