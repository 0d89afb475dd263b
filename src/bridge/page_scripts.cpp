/*
 * Builds the JavaScript snippets the shell evaluates in the desktop and island pages. Scripts
 * without arguments are static strings built on first use and returned by reference. Scripts with
 * arguments build a fresh string on each call. The island configuration is the one input that is
 * parsed and written out again before it goes into a script.
 */
#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

namespace qirano {

// Sets islandActive and re-emits the island configuration, so listeners see the change; nothing
// happens when the page has no QIRANO.state.
const std::string& island_shown_script() {
  static const std::string text =
      "if(window.QIRANO?.state){QIRANO.state.islandActive=true;QIRANO.emit?.('island',QIRANO.state.islandCfg);}";
  return text;
}

const std::string& island_hidden_script() {
  static const std::string text =
      "if(window.QIRANO?.state){QIRANO.state.islandActive=false;QIRANO.emit?.('island',QIRANO.state.islandCfg);}";
  return text;
}

const std::string& onboarding_end_desktop_script() {
  static const std::string text =
      "if(window.QIRANO?.state){QIRANO.state.settings.onboardingDone=true;QIRANO.state.islandActive=true;}"
      "QIRANO.hydrateAll?.();";
  return text;
}

std::optional<std::string> island_config_sync_script(std::string_view raw_json) {
  // The page's text is parsed and written out again: what reaches the island page is one JSON value, never
  // script. Parsing is iterative; writing recurses once per level, so the nesting is bounded first.
  bool too_deep = false;
  // The callback always returns true, so nothing is dropped; it only raises the flag. The
  // outermost container opens at depth 0, so up to MAX_ISLAND_CONFIG_NESTING levels pass and one
  // more sets too_deep.
  const auto depth_check = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= MAX_ISLAND_CONFIG_NESTING) {
      too_deep = true;
    }
    return true;
  };
  // With exceptions off, text that is not valid JSON yields a discarded value instead of throwing.
  const auto value = nlohmann::json::parse(raw_json, depth_check, /*allow_exceptions=*/false);
  if (value.is_discarded() || too_deep) return std::nullopt;
  std::string text = "if(window.__QIRANO_SYNC_ISLAND_CFG__)window.__QIRANO_SYNC_ISLAND_CFG__(";
  // Compact output with non-ASCII kept as is; invalid UTF-8 in strings is replaced rather than
  // throwing.
  text += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += ");";
  return text;
}

// The options go into a global first. When the starter function exists, it takes them and the
// global is cleared before the call, so they are used once; otherwise they stay stored. For
// example, (3, true) stores {startStep:3,force:true}.
std::string onboarding_start_script(std::uint32_t start_step, bool force) {
  std::string text = "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__={startStep:";
  text += std::to_string(start_step);
  text += ",force:";
  text += force ? "true" : "false";
  text +=
      "};if(window.__QIRANO_START_DESKTOP_ONBOARDING__){const o=window.__QIRANO_PENDING_DESKTOP_ONBOARDING__;"
      "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__=null;window.__QIRANO_START_DESKTOP_ONBOARDING__(o);}";
  return text;
}

const std::string& onboarding_end_island_script() {
  static const std::string text =
      "document.body.classList.remove('desktop-onboarding-stage');"
      "document.getElementById('qirano-onboarding-overlay')?.remove();window.__QIRANO_ISLAND_MODE__?.(true);";
  return text;
}

// Unlike the island configuration, reply_json is inserted without parsing; the call is skipped
// when the page has no hook.
std::string tunnel_update_script(std::string_view reply_json) {
  std::string text = "window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__(";
  text += reply_json;
  text += ");";
  return text;
}

}  // namespace qirano
