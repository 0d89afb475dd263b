// The window tests' fixture: a loop, shell windows with the shell's two sets of attributes, and read-backs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_window.h"
#include "win32_test_support.h"

namespace qirano {

// Set in the child process that runs the scaled-display cases.
inline int child_dpi() {
  // Any non-numeric or unset value yields 0, which marks this as the unscaled parent process.
  const char* value = std::getenv("QIRANO_TEST_DPI");
  return value ? std::atoi(value) : 0;
}

inline RECT window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// The client rectangle's left and top are always zero, so right and bottom are the width and
// height.
inline SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return SIZE{rect.right, rect.bottom};
}

inline LONG_PTR style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }
inline LONG_PTR extended_style(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

// Produces "left,top widthxheight"; for example, {17,0,1017,701} gives "17,0 1000x701".
inline std::string rect_text(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         "x" + std::to_string(rect.bottom - rect.top);
}

// What the X server shows of a window, as the same "x,y wxh" text.
inline std::string x11_rect_text(const std::string& title) {
  // Uses the same layout as rect_text so the Win32 and X11 read-backs compare as plain strings.
  auto info = testing::x11_window_info(title);
  return info["Absolute upper-left X"] + "," + info["Absolute upper-left Y"] + " " + info["Width"] + "x" +
         info["Height"];
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scaled-display child runs only its own tests, so every fixture test skips there before
    // any loop exists.
    if (child_dpi() != 0) GTEST_SKIP() << "scaled-display child";
    loop_ = win32::Win32EventLoop::create();
    ASSERT_TRUE(loop_);
  }

  std::unique_ptr<win32::Win32ShellWindow> make(WindowAttributes attributes) {
    // Each window takes a fresh id counting up from 1 and is created on the fixture's loop queue.
    auto made = win32::Win32ShellWindow::create(next_id_++, loop_->queue(), checked_window_attributes(attributes));
    EXPECT_TRUE(made) << made.error();
    // On failure the test gets nullptr; callers stop on it with ASSERT_TRUE(window).
    return made ? std::move(made).value() : nullptr;
  }

  // Builds the main shell window's attributes: 1360x860 inner size with a 480x540 minimum, all
  // else default.
  static WindowAttributes desktop(const std::string& title) {
    WindowAttributes attributes;
    attributes.title = title;
    attributes.inner_size = {1360, 860};
    attributes.min_inner_size = LogicalSize{480, 540};
    return attributes;
  }

  // Builds the island's attributes: a small window created hidden and fixed-size, see-through,
  // topmost, without a taskbar button.
  static WindowAttributes island(const std::string& title) {
    WindowAttributes attributes;
    attributes.title = title;
    attributes.inner_size = {500, 76};
    attributes.visible = false;
    attributes.resizable = false;
    attributes.transparent = true;
    attributes.always_on_top = true;
    attributes.taskbar_button = false;
    return attributes;
  }

  // Stays null in the skipped child, since SetUp returns before creating it.
  std::unique_ptr<win32::Win32EventLoop> loop_;
  WindowId next_id_ = 1;
};

}  // namespace qirano
