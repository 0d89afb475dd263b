// Tray port on the Win32 notification area: Shell_NotifyIconW icons and a TrackPopupMenu menu on a hidden window.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "platform/tray.h"

namespace qirano::win32 {

// What the kit and its icons share: the hidden window that receives the icons' clicks, the menu's commands and
// the task bar's restart broadcast, the menu, and the icons to add again after such a restart.
struct TrayHost;
struct TrayEntry;

// One icon in the notification area, known to the shell by the kit's window and its own id.
class Win32TrayIcon final : public TrayIcon {
 public:
  Win32TrayIcon(std::shared_ptr<TrayHost> host, std::unique_ptr<TrayEntry> entry);
  // Takes the icon out of the notification area.
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

  // The notification area's id of the icon (with the kit's window), and the image handle it shows; for tests.
  UINT id() const;
  HICON icon() const;

 protected:
  // Replaced in place (NIM_MODIFY); the previous image's handle is destroyed once the new one is shown.
  bool apply_image(const RgbaImage& image) override;

 private:
  std::shared_ptr<TrayHost> host_;
  std::unique_ptr<TrayEntry> entry_;
};

// Main thread only (the thread that pumps its messages), except the activation queue.
class Win32TrayKit final : public TrayKit {
 public:
  // The message an icon's clicks arrive as, on the kit's window (NOTIFYICON_VERSION_4 form).
  static constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;

  Win32TrayKit();
  // Closes the activation queue: a thread blocked on it sees the end.
  ~Win32TrayKit() override;
  Win32TrayKit(const Win32TrayKit&) = delete;
  Win32TrayKit& operator=(const Win32TrayKit&) = delete;

  // Empty when the label cannot be turned into a menu item.
  std::string create_menu_item(const std::string& label) override;
  bool append_menu_item(const std::string& id) override;
  std::shared_ptr<BlockingQueue<std::string>> menu_events() override { return events_; }

  // The hidden window the icons report to (null before the first icon); for tests.
  HWND window() const;
  // The menu shown on a click (null before the first item is appended); for tests.
  HMENU menu() const;
  // The command id WM_COMMAND carries for an item (0 for an unknown id); for tests.
  UINT command_of(const std::string& id) const;

 protected:
  Result<std::unique_ptr<TrayIcon>> make_tray_icon(const std::string& tooltip, const RgbaImage& image) override;

 private:
  struct Item {
    std::wstring label;
    UINT command = 0;
    bool appended = false;
  };

  std::shared_ptr<BlockingQueue<std::string>> events_ = std::make_shared<BlockingQueue<std::string>>();
  std::shared_ptr<TrayHost> host_;
  std::map<std::string, Item> items_;
  UINT next_command_ = 1;
};

}  // namespace qirano::win32
