// libFuzzer target for the IPC parser: no crash, leak or undefined behaviour on any text, and every accepted
// text, written back out, reads back as the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/ipc_message.h"
#include "support/ipc_message_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qirano;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = parse_ipc_message(text);
  const auto* message = std::get_if<IpcMessage>(&first);
  if (message == nullptr) return 0;
  const std::string written = testing::write_ipc_message(*message);
  auto second = parse_ipc_message(written);
  const auto* again = std::get_if<IpcMessage>(&second);
  if (again == nullptr || !(*again == *message)) __builtin_trap();
  return 0;
}
