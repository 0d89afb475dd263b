// Event loop port on the Win32 message loop: the loop queue wakes it through a message-only window.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/event_loop.h"
#include "platform/loop_queue.h"

namespace qirano::win32 {

// Woken by a message to the loop's message-only window, one at a time, which keeps the thread's message queue far
// from its limit; each wake message delivers one event.
class MessageWokenQueue final : public LoopQueue {
 public:
  // Main thread, before the queue is shared: the window the wake messages go to.
  void attach(HWND wake_window) { wake_window_ = wake_window; }
  // Main thread, for each wake message.
  void on_wake();

 protected:
  bool request_wake() override;

 private:
  HWND wake_window_ = nullptr;
};

class Win32EventLoop final : public EventLoop {
 public:
  // Main thread. Nothing when the wake window cannot be made.
  static std::unique_ptr<Win32EventLoop> create();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  LoopProxy proxy() override { return LoopProxy(queue_); }
  int run(Handler handler) override;
  std::shared_ptr<LoopQueue> queue() const { return queue_; }
  // The port's own handle on this loop, for the platform that made it; expires with the loop.
  std::weak_ptr<Win32EventLoop> typed_handle() const { return alive_; }

 private:
  Win32EventLoop() = default;
  static LRESULT CALLBACK wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::shared_ptr<MessageWokenQueue> queue_ = std::make_shared<MessageWokenQueue>();
  HWND wake_window_ = nullptr;  // message-only; destroyed with the loop, on the main thread
  std::shared_ptr<Win32EventLoop> alive_{this, [](Win32EventLoop*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::win32
