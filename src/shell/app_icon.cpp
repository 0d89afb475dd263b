/*
 * Fetches the backend's icon bytes at two sizes, wraps them as square RGBA images and hands them
 * to both windows and, when it exists, the tray. The windows fall back to the default image when
 * nothing was fetched; the tray does not.
 */
#include "shell/app_icon.h"

#include <optional>

#include "diagnostics/debug_log.h"
#include "types/image.h"
#include "ui/default_icons.h"

namespace qirano {
namespace {

std::optional<RgbaImage> fetched_image(BackendServices& backend, std::uint32_t size) {
  auto bytes = backend.fetch_app_icon_rgba(size);
  if (!bytes) return std::nullopt;
  // The requested size is both the fetch size and the side of the square image, for example 64
  // gives a 64 x 64 image.
  return square_rgba_image(size, std::move(*bytes));
}

}  // namespace

void change_app_icon(AppShell& shell, BackendServices& backend) {
  const std::optional<RgbaImage> window_image = fetched_image(backend, 64);
  const RgbaImage& icon = window_image ? *window_image : default_window_image();
  shell.desktop_window->set_icon(icon);
  shell.island_window->set_icon(icon);
  debug_log("app icon: windows show ", window_image ? "the backend's image" : "the default image");

  if (!shell.tray) return;
  // No default here: the tray keeps whatever it shows when the backend has nothing.
  const auto tray_image = fetched_image(backend, 32);
  // set_image is called only when a 32-pixel image was fetched; its result alone picks the log
  // wording.
  const bool tray_changed = tray_image && shell.tray->set_image(*tray_image);
  debug_log("app icon: tray ", tray_changed ? "shows the backend's image" : "keeps its image");
}

}  // namespace qirano
