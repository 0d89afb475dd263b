// The island bar's settings and expansion as the pages change them.
#include "shell/island_operations.h"

#include "bridge/page_scripts.h"
#include "diagnostics/debug_log.h"
#include "ui/island_geometry.h"

namespace qirano {

void apply_island_layout(AppShell& shell) {
  apply_island_geometry(*shell.island_window, *shell.desktop_window, shell.island_config);
}

void update_island_config(AppShell& shell, const SetIslandConfig& update) {
  IslandConfig& config = shell.island_config;
  if (update.width_pct) config.width_pct = *update.width_pct;
  if (update.height_pct) config.height_pct = *update.height_pct;
  if (update.position) config.position = *update.position;
  if (update.islandShape) config.island_shape = *update.islandShape;
  if (update.always_on_top) config.always_on_top = *update.always_on_top;
  if (update.raw_json) {
    // Not one JSON value: the island page is not synced; the rest of the settings still apply.
    if (auto script = island_config_sync_script(*update.raw_json)) {
      shell.island_view->evaluate_script(*script);
    } else if (debug_log_on()) {
      debug_log("island settings: raw_json is not one JSON value, the island page is not synced: ",
                debug_excerpt(*update.raw_json));
    }
  }
  // A hidden island keeps its place; the new values apply when it is next shown.
  if (shell.island_visible) apply_island_layout(shell);
}

void set_island_expanded(AppShell& shell, bool expanded) {
  shell.island_config.expanded = expanded;
  if (shell.island_visible) apply_island_layout(shell);
}

}  // namespace qirano
