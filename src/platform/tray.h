// Tray port: a notification-area icon with a menu of text items whose activations go into a queue.
#pragma once

#include <memory>
#include <string>

#include "platform/blocking_queue.h"
#include "types/image.h"
#include "types/result.h"

namespace qirano {

// Main thread only, except the activation queue. Images reach a port well-formed (checked here).
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // False, with nothing changed, for an image that is not well-formed RGBA or that the port could not show.
  bool set_image(const RgbaImage& image);

 protected:
  virtual bool apply_image(const RgbaImage& image) = 0;
};

class TrayKit {
 public:
  virtual ~TrayKit() = default;
  // Creates an enabled text item; returns its kit-assigned unique id.
  virtual std::string create_menu_item(const std::string& label) = 0;
  // Appends an item to the tray menu; false on failure.
  virtual bool append_menu_item(const std::string& id) = 0;
  // The icon carries the menu built so far. Fails for an image that is not well-formed RGBA.
  Result<std::unique_ptr<TrayIcon>> create_tray_icon(const std::string& tooltip, const RgbaImage& image);
  // Item ids, one per activation; receive() fails once the queue is closed.
  virtual std::shared_ptr<BlockingQueue<std::string>> menu_events() = 0;

 protected:
  virtual Result<std::unique_ptr<TrayIcon>> make_tray_icon(const std::string& tooltip, const RgbaImage& image) = 0;
};

}  // namespace qirano
