// Tray port: a notification-area icon with a menu of text items whose activations go into a queue.
#pragma once

#include <memory>
#include <string>

#include "platform/blocking_queue.h"
#include "platform/image.h"
#include "platform/result.h"

namespace qirano {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual bool set_image(const RgbaImage& image) = 0;
};

class TrayKit {
 public:
  virtual ~TrayKit() = default;
  // Creates an enabled text item; returns its kit-assigned unique id.
  virtual std::string create_menu_item(const std::string& label) = 0;
  // Appends an item to the tray menu; false on failure.
  virtual bool append_menu_item(const std::string& id) = 0;
  // The icon carries the menu built so far.
  virtual Result<std::unique_ptr<TrayIcon>> create_tray_icon(const std::string& tooltip, const RgbaImage& image) = 0;
  // Item ids, one per activation; receive() fails once the queue is closed.
  virtual std::shared_ptr<BlockingQueue<std::string>> menu_events() = 0;
};

}  // namespace qirano
