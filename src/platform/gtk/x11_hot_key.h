// Hot-key port on X11: a passive grab of Alt+Shift+M on the root window, read through a GDK event filter.
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <vector>

#include "platform/hot_key.h"

namespace qirano::gtk {

class X11HotKeyKit final : public HotKeyKit {
 public:
  X11HotKeyKit() = default;
  ~X11HotKeyKit() override;
  X11HotKeyKit(const X11HotKeyKit&) = delete;
  X11HotKeyKit& operator=(const X11HotKeyKit&) = delete;

  bool register_alt_shift_m() override;
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices() override { return notices_; }

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  void release_grabs();

  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices_ = std::make_shared<BlockingQueue<HotKeyNotice>>();
  GdkWindow* root_ = nullptr;  // set while registered
  int keycode_ = 0;
  std::vector<unsigned> grabbed_modifiers_;
  bool held_ = false;
};

}  // namespace qirano::gtk
