// Tray port on Ayatana AppIndicator: a GtkMenu of text items and an indicator whose icon is a PNG file.
#include "platform/gtk/appindicator_tray.h"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <utility>

namespace qirano::gtk {

namespace {

// Identifier passed to app_indicator_new for every tray icon.
constexpr const char* INDICATOR_ID = "qirano-ai-os";

// A private directory for the icon files: in the user's runtime directory, else the temporary one.
std::string make_icon_directory() {
  // GLib's own runtime-directory lookup falls back to the cache directory; the temporary one is wanted instead.
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // The runtime directory is used only when it is set, absolute and an existing directory; in
  // every other case the temporary directory is used.
  std::string base =
      runtime && g_path_is_absolute(runtime) && g_file_test(runtime, G_FILE_TEST_IS_DIR) ? runtime : g_get_tmp_dir();
  std::string pattern = base + "/qirano-ai-os-tray-XXXXXX";
  // g_mkdtemp_full replaces the XXXXXX in place inside pattern's buffer and creates the directory
  // with mode 0700. An empty result means failure, and make_tray_icon checks for it.
  if (!g_mkdtemp_full(pattern.data(), 0700)) return {};
  return pattern;
}

// Callers have checked the image (TrayKit::create_tray_icon, TrayIcon::set_image).
bool write_png(const RgbaImage& image, const std::string& path) {
  // The pixbuf wraps the image's pixels without copying them: 8-bit RGBA with alpha, 4 bytes per
  // pixel in each row. It is released before this returns.
  const GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                               static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
  return pixbuf && gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr);
}

// Owns the icon directory, the indicator and the PNG file currently shown. Each new image is
// written to a new file, and the old file is deleted only after the indicator points at the new
// one.
class AppIndicatorIcon final : public TrayIcon {
 public:
  AppIndicatorIcon(std::string directory, AppIndicator* indicator, std::string current_file)
      : directory_(std::move(directory)), indicator_(indicator), current_file_(std::move(current_file)) {}
  ~AppIndicatorIcon() override {
    // The indicator goes first. Then the file is removed, so that g_rmdir finds the directory
    // empty.
    indicator_.reset();
    if (!current_file_.empty()) g_unlink(current_file_.c_str());
    g_rmdir(directory_.c_str());
  }
  AppIndicatorIcon(const AppIndicatorIcon&) = delete;
  AppIndicatorIcon& operator=(const AppIndicatorIcon&) = delete;

 protected:
  // Tray hosts cache icons by name, so every image gets a file name of its own.
  bool apply_image(const RgbaImage& image) override {
    // make_tray_icon writes generation 0, so the first set_image writes icon-<pid>-1.png, then -2,
    // and so on.
    const std::string path =
        directory_ + "/icon-" + std::to_string(getpid()) + "-" + std::to_string(++generation_) + ".png";
    if (!write_png(image, path)) {
      // A partly written file is removed; the previous icon stays in place.
      g_unlink(path.c_str());
      return false;
    }
    app_indicator_set_icon_full(indicator_.get(), path.c_str(), "QIRANO AI OS");
    if (!current_file_.empty()) g_unlink(current_file_.c_str());
    current_file_ = path;
    return true;
  }

 private:
  std::string directory_;
  GObjectPtr<AppIndicator> indicator_;
  std::string current_file_;
  unsigned generation_ = 0;
};

}  // namespace

AppIndicatorTrayKit::AppIndicatorTrayKit() = default;

AppIndicatorTrayKit::~AppIndicatorTrayKit() {
  // Disconnects the activate handlers that carry this kit as their data.
  for (auto& [id, item] : items_) g_signal_handlers_disconnect_by_data(item.widget.get(), this);
}

std::string AppIndicatorTrayKit::create_menu_item(const std::string& label) {
  if (!available_) return {};
  // Ids come from a counter. The item is kept but stays out of the menu until append_menu_item is
  // called; when no display is available, the empty id is returned.
  std::string id = "qirano-tray-item-" + std::to_string(next_item_++);
  GObjectPtr<GtkWidget> widget = adopt_sunk(gtk_menu_item_new_with_label(label.c_str()));
  // Stores the id on the widget, freed along with it, so that on_activate can find out which item
  // was chosen.
  g_object_set_data_full(G_OBJECT(widget.get()), "qirano-item-id", g_strdup(id.c_str()), g_free);
  g_signal_connect(widget.get(), "activate", G_CALLBACK(&AppIndicatorTrayKit::on_activate), this);
  gtk_widget_show(widget.get());
  items_.emplace(id, Item{std::move(widget), false});
  return id;
}

bool AppIndicatorTrayKit::append_menu_item(const std::string& id) {
  auto found = items_.find(id);
  // Fails for an unknown id and for one that is already appended.
  if (found == items_.end() || found->second.appended) return false;
  // This menu is the same one make_tray_icon attaches, so items appended before or after the icon
  // exists end up in the same menu.
  if (!menu_) menu_ = adopt_sunk(gtk_menu_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), found->second.widget.get());
  found->second.appended = true;
  return true;
}

void AppIndicatorTrayKit::on_activate(GtkMenuItem* item, gpointer self) {
  auto* kit = static_cast<AppIndicatorTrayKit*>(self);
  // A widget without an id is ignored; otherwise the id is queued for the forwarding thread.
  if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qirano-item-id"))) {
    kit->events_->push(id);
  }
}

// Writes the first image, creates the indicator and attaches the shared menu. Each failure removes
// the file and the directory made so far.
Result<std::unique_ptr<TrayIcon>> AppIndicatorTrayKit::make_tray_icon(const std::string& tooltip,
                                                                      const RgbaImage& image) {
  using R = Result<std::unique_ptr<TrayIcon>>;
  if (!available_) return R::failure("no display");
  std::string directory = make_icon_directory();
  if (directory.empty()) return R::failure("cannot create a directory for the tray icon");
  const std::string first = directory + "/icon-" + std::to_string(getpid()) + "-0.png";
  if (!write_png(image, first)) {
    g_unlink(first.c_str());
    g_rmdir(directory.c_str());
    return R::failure("cannot write the tray icon image");
  }
  AppIndicator* indicator = app_indicator_new(INDICATOR_ID, first.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) {
    g_unlink(first.c_str());
    g_rmdir(directory.c_str());
    return R::failure("cannot create the indicator");
  }
  // From here on, the icon's destructor removes the file and the directory.
  auto icon = std::make_unique<AppIndicatorIcon>(directory, indicator, first);
  app_indicator_set_title(indicator, tooltip.c_str());
  // Created here when no item has been appended yet, so the indicator always has a menu, even an
  // empty one.
  if (!menu_) menu_ = adopt_sunk(gtk_menu_new());
  app_indicator_set_menu(indicator, GTK_MENU(menu_.get()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return R::success(std::move(icon));
}

}  // namespace qirano::gtk
