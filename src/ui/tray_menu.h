// The tray icon with its four-item menu, and the menu thread's forwarding of activations.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/blocking_queue.h"
#include "platform/event_loop.h"
#include "platform/tray.h"
#include "types/result.h"

namespace qirano {

// In menu order: open the desktop, show or hide the island, start the tunnel, quit.
using MenuItemIds = std::array<std::string, 4>;
std::array<std::string, 4> tray_menu_labels();
inline constexpr const char* TRAY_TOOLTIP = "QIRANO AI OS";

struct TrayBuild {
  std::unique_ptr<TrayIcon> icon;  // empty when the tray icon could not be created
  MenuItemIds item_ids;
};

// Fails only when the tray image is not 32 x 32 RGBA, a fault of the built-in data (the error describes it);
// a tray icon that the kit cannot create is dropped silently.
Result<TrayBuild> build_tray(TrayKit& kit, const RgbaImage& image);
// With the compiled-in default tray image.
Result<TrayBuild> build_tray(TrayKit& kit);

// Runs until the queue closes; posts the item's event for each of the four ids, nothing for any other.
void forward_menu_events(BlockingQueue<std::string>& activations, const MenuItemIds& ids, const LoopProxy& proxy);

}  // namespace qirano
