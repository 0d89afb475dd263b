// Tray port on Ayatana AppIndicator: a GtkMenu of text items and an indicator whose icon is a PNG file.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/tray.h"

namespace qirano::gtk {

class AppIndicatorTrayKit final : public TrayKit {
 public:
  AppIndicatorTrayKit();
  ~AppIndicatorTrayKit() override;
  AppIndicatorTrayKit(const AppIndicatorTrayKit&) = delete;
  AppIndicatorTrayKit& operator=(const AppIndicatorTrayKit&) = delete;

  // False until the windowing system is up; no item or icon is made before.
  void set_available(bool available) { available_ = available; }

  std::string create_menu_item(const std::string& label) override;
  bool append_menu_item(const std::string& id) override;
  std::shared_ptr<BlockingQueue<std::string>> menu_events() override { return events_; }

 protected:
  Result<std::unique_ptr<TrayIcon>> make_tray_icon(const std::string& tooltip, const RgbaImage& image) override;

 private:
  struct Item {
    GObjectPtr<GtkWidget> widget;
    bool appended = false;
  };
  static void on_activate(GtkMenuItem* item, gpointer self);

  bool available_ = false;
  std::shared_ptr<BlockingQueue<std::string>> events_ = std::make_shared<BlockingQueue<std::string>>();
  GObjectPtr<GtkWidget> menu_;
  std::map<std::string, Item> items_;
  unsigned next_item_ = 1;
};

}  // namespace qirano::gtk
