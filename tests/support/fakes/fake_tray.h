// A tray kit and tray icon that record items, appends, icon creation and image changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

// Shared between the icon and the test, so a test can flip set_image_succeeds and read the image
// after the icon is gone.
struct FakeTrayIconState {
  std::string tooltip;
  RgbaImage image;
  bool set_image_succeeds = true;
};

class FakeTrayIcon : public TrayIcon {
 public:
  FakeTrayIcon(std::shared_ptr<FakeTrayIconState> state, std::shared_ptr<CallLog> log)
      : state_(std::move(state)), log_(std::move(log)) {}
 protected:
  // The call is logged before the switch is checked, so a refused image is still recorded while
  // the stored image keeps its old value.
  bool apply_image(const RgbaImage& image) override {
    log_->add("tray.set_image(" + std::to_string(image.width) + ")");
    if (!state_->set_image_succeeds) return false;
    state_->image = image;
    return true;
  }

 private:
  std::shared_ptr<FakeTrayIconState> state_;
  std::shared_ptr<CallLog> log_;
};

class FakeTrayKit : public TrayKit {
 public:
  explicit FakeTrayKit(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  std::string create_menu_item(const std::string& label) override {
    // Ids count the labels made so far: the first item is "item-1" and the third "item-3", and a
    // repeated label still gets a new id.
    std::string id = "item-" + std::to_string(labels.size() + 1);
    labels.push_back(label);
    log_->add("tray.create_menu_item(" + label + ")=" + id);
    return id;
  }
  bool append_menu_item(const std::string& id) override {
    log_->add("tray.append_menu_item(" + id + ")");
    // A refused append is logged but left out of appended.
    if (!append_succeeds) return false;
    appended.push_back(id);
    return true;
  }
  Result<std::unique_ptr<TrayIcon>> make_tray_icon(const std::string& tooltip, const RgbaImage& image) override {
    log_->add("tray.create_tray_icon(" + tooltip + "," + std::to_string(image.width) + ")");
    if (fail_icon) return Result<std::unique_ptr<TrayIcon>>::failure("no notification area");
    // Each successful creation replaces icon, so it holds only the newest icon's state, with
    // set_image_succeeds starting true.
    icon = std::make_shared<FakeTrayIconState>(FakeTrayIconState{tooltip, image});
    return Result<std::unique_ptr<TrayIcon>>::success(std::make_unique<FakeTrayIcon>(icon, log_));
  }
  std::shared_ptr<BlockingQueue<std::string>> menu_events() override { return queue; }

  // Switches and what was made.
  bool fail_icon = false;
  bool append_succeeds = true;
  std::vector<std::string> labels;
  std::vector<std::string> appended;
  std::shared_ptr<FakeTrayIconState> icon;
  // The test pushes menu ids through this queue; FakePlatform closes it in its destructor so
  // waiting readers can finish.
  std::shared_ptr<BlockingQueue<std::string>> queue = std::make_shared<BlockingQueue<std::string>>();

 private:
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
