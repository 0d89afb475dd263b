// Prints one generated script to stdout, so the Node.js tests run exactly what the shell would evaluate.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "bridge/bridge_script.h"
#include "bridge/page_scripts.h"

namespace {

int usage() {
  std::fputs(
      "usage: print_script bridge LABEL | island_shown | island_hidden | island_config_sync RAW_JSON |\n"
      "       onboarding_start STEP true|false | onboarding_end_island | onboarding_end_desktop |\n"
      "       tunnel_update REPLY_JSON\n",
      stderr);
  // Exit code 2 means bad arguments and 3 means the sync script refused its text, so a test can
  // tell both apart from a printed script, which exits 0.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qirano;
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  // Each command that needs an argument checks it in its own branch, so a command given without
  // its argument falls through to usage instead of reading past argv.
  const bool has_arg = argc >= 3;
  std::string script;
  if (name == "bridge" && has_arg) {
    script = bridge_script(argv[2]);
  } else if (name == "island_shown") {
    script = island_shown_script();
  } else if (name == "island_hidden") {
    script = island_hidden_script();
  } else if (name == "island_config_sync" && has_arg) {
    auto made = island_config_sync_script(argv[2]);
    if (!made) return 3;  // no script for text that is not one JSON value
    script = *made;
  } else if (name == "onboarding_start" && argc >= 4) {
    // Only the exact word "true" turns the flag on; "True" or "1" give false.
    script = onboarding_start_script(static_cast<std::uint32_t>(std::stoul(argv[2])), std::string_view(argv[3]) == "true");
  } else if (name == "onboarding_end_island") {
    script = onboarding_end_island_script();
  } else if (name == "onboarding_end_desktop") {
    script = onboarding_end_desktop_script();
  } else if (name == "tunnel_update" && has_arg) {
    script = tunnel_update_script(argv[2]);
  } else {
    return usage();
  }
  // No newline is added, so stdout holds exactly the generated script.
  std::cout << script;
  return 0;
}
