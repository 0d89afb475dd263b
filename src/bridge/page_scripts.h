// Scripts the shell evaluates in the pages to tell them what it did on its own side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qirano {

// Desktop page.
const std::string& island_shown_script();
const std::string& island_hidden_script();
const std::string& onboarding_end_desktop_script();

// Island page.
// Arrays and objects nested deeper than this make a configuration unusable.
inline constexpr int MAX_ISLAND_CONFIG_NESTING = 256;
// The page's configuration text parsed and written back out compactly; nothing when it is not exactly one JSON
// value (then no script runs: the island page's settings are not synced).
std::optional<std::string> island_config_sync_script(std::string_view raw_json);
std::string onboarding_start_script(std::uint32_t start_step, bool force);
const std::string& onboarding_end_island_script();

// Both pages; `reply_json` is the compact JSON text of the backend's tunnel reply.
std::string tunnel_update_script(std::string_view reply_json);

}  // namespace qirano
