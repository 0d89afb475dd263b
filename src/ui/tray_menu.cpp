/*
 * Builds the tray icon and its menu through the kit, and passes menu activations from the menu
 * thread to the event loop as shell events. Items are created in label order, so item_ids[i]
 * belongs to label i, and forward_menu_events maps ids to events by that same index.
 */
#include "ui/tray_menu.h"

#include "ui/default_icons.h"

namespace qirano {

std::array<std::string, 4> tray_menu_labels() {
  return {"فتح QIRANO AI OS", "إظهار / إخفاء الجزيرة العائمة", "تشغيل نفق Cloudflare للجوال", "إغلاق QIRANO AI OS"};
}

Result<TrayBuild> build_tray(TrayKit& kit) { return build_tray(kit, default_tray_image()); }

Result<TrayBuild> build_tray(TrayKit& kit, const RgbaImage& image) {
  // Checking the byte count too means a 32 x 32 header over short or long pixel data is refused.
  if (image.width != 32 || image.height != 32 || image.pixels.size() != std::size_t{32} * 32 * 4)
    return Result<TrayBuild>::failure("the built-in tray image is not 32x32 RGBA");
  TrayBuild build;
  const auto labels = tray_menu_labels();
  for (std::size_t i = 0; i < labels.size(); ++i) build.item_ids[i] = kit.create_menu_item(labels[i]);
  // An item that cannot be appended is simply missing from the menu.
  for (const auto& id : build.item_ids) (void)kit.append_menu_item(id);
  auto icon = kit.create_tray_icon(TRAY_TOOLTIP, image);
  if (icon) build.icon = std::move(icon).value();
  return Result<TrayBuild>::success(std::move(build));
}

void forward_menu_events(BlockingQueue<std::string>& activations, const MenuItemIds& ids, const LoopProxy& proxy) {
  // The loop ends when receive yields no value; ids matching no item are ignored.
  while (auto id = activations.receive()) {
    // Failed posts (the loop has ended) are dropped.
    if (*id == ids[0])
      (void)proxy.post(ShowDesktop{});
    else if (*id == ids[1])
      (void)proxy.post(ToggleIsland{});
    else if (*id == ids[2])
      (void)proxy.post(StartTunnel{});
    else if (*id == ids[3])
      (void)proxy.post(Quit{});
  }
}

}  // namespace qirano
