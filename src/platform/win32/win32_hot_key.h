// Hot-key port on Win32: RegisterHotKey on a hidden window of the kit's own thread, which runs its message loop.
#pragma once

#include <windows.h>

#include <memory>
#include <thread>

#include "platform/hot_key.h"

namespace qirano::win32 {

// Windows reports presses only (WM_HOTKEY); no release notice is ever queued. MOD_NOREPEAT keeps a held key
// from repeating its press.
class Win32HotKeyKit final : public HotKeyKit {
 public:
  static constexpr int HOT_KEY_ID = 1;

  Win32HotKeyKit() = default;
  // Unregisters the keys and ends the kit's thread; closes the notice queue.
  ~Win32HotKeyKit() override;
  Win32HotKeyKit(const Win32HotKeyKit&) = delete;
  Win32HotKeyKit& operator=(const Win32HotKeyKit&) = delete;

  // Any thread. On failure the thread has ended and nothing is left behind.
  bool register_alt_shift_m() override;
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices() override { return notices_; }

  // The window WM_HOTKEY arrives at (null while not registered); for tests.
  HWND window() const { return window_; }

 private:
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices_ = std::make_shared<BlockingQueue<HotKeyNotice>>();
  std::thread thread_;
  HWND window_ = nullptr;
};

}  // namespace qirano::win32
