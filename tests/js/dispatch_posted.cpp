// Feeds posted texts (a JSON array of strings on stdin) through the real dispatcher as if a backend page
// sent them, and prints what came out of each as a JSON array: {"event":{...}}, {"open":URL} or {"rejected":KIND}.
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <variant>

#include "bridge/ipc_dispatcher.h"
#include "bridge/ipc_message.h"
#include "support/ipc_message_writer.h"
#include "support/recording_ports.h"

namespace {

using nlohmann::json;
using namespace qirano;

// Posted events share their payload structs with the messages, so the message writer shows them.
json event_json(const UserEvent& event) {
  return std::visit(
      [](const auto& e) -> json {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_constructible_v<IpcMessage, E>) {
          return json::parse(testing::write_ipc_message(IpcMessage{e}));
        } else {
          return json{{"unexpected_event_index", UserEvent{e}.index()}};
        }
      },
      event);
}

}  // namespace

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  json texts = json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (!texts.is_array()) {
    std::cerr << "expected a JSON array of strings\n";
    return 2;
  }
  json out = json::array();
  for (const auto& text : texts) {
    auto sink = std::make_shared<testing::RecordingEventSink>();
    testing::RecordingUrlOpener opener;
    IpcDispatcher dispatcher(LoopProxy(sink), opener);
    const std::string posted = text.get<std::string>();
    dispatcher.handle_ipc_message(posted, "http://127.0.0.1:5115/app");

    auto events = sink->events();
    auto parsed = parse_ipc_message(posted);
    if (const auto* rejection = std::get_if<IpcRejection>(&parsed)) {
      // A rejected text must have had no effect at all.
      if (!events.empty() || !opener.urls.empty()) return 3;
      out.push_back({{"rejected", std::string(to_string(rejection->kind))}});
    } else if (events.size() == 1 && opener.urls.empty()) {
      out.push_back({{"event", event_json(events.front())}});
    } else if (events.empty() && opener.urls.size() == 1) {
      out.push_back({{"open", opener.urls.front()}});
    } else if (events.empty() && opener.urls.empty() && std::holds_alternative<IpcMessage>(parsed) &&
               ipc_tag(std::get<IpcMessage>(parsed)) == "open_external") {
      out.push_back({{"dropped", "open_external"}});  // an address the shell does not hand to the system
    } else {
      return 3;
    }
  }
  std::cout << out.dump();
  return 0;
}
