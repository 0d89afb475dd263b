#include "bridge/page_scripts.h"

namespace qirano {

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

std::string island_config_sync_script(std::string_view raw_json) {
  std::string text = "if(window.__QIRANO_SYNC_ISLAND_CFG__)window.__QIRANO_SYNC_ISLAND_CFG__(";
  text += raw_json;
  text += ");";
  return text;
}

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

std::string tunnel_update_script(std::string_view reply_json) {
  std::string text = "window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__(";
  text += reply_json;
  text += ");";
  return text;
}

}  // namespace qirano
