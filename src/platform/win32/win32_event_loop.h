// Event loop port on the Win32 message loop: a thread-safe FIFO of loop events woken by a message-only window.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/event_loop.h"

namespace qirano::win32 {

// Shared by every proxy and by the windows (close requests). Events are taken one per wake message, in order, so
// window messages interleave with a long burst of posts.
class LoopQueue final : public EventSink {
 public:
  bool post(UserEvent event) override { return push(LoopEvent{std::move(event)}); }
  // Thread-safe and never blocks; false once the loop has ended.
  bool push(LoopEvent event);
  // Main thread: who receives dispatched events; nothing pending is delivered while unset.
  void set_receiver(std::function<void(LoopEvent)> receiver);
  // From now on every push fails; pending events are dropped and the wake window is no longer posted to.
  void end();

  // Main thread, for the loop that owns the wake window.
  void attach(HWND wake_window);
  void on_wake();

 private:
  void wake_locked();

  std::mutex mutex_;
  std::deque<LoopEvent> pending_;
  HWND wake_window_ = nullptr;
  bool ended_ = false;
  bool wake_armed_ = false;   // a wake message is on its way
  bool dispatching_ = false;  // the receiver runs; a wake from a nested message loop waits for it to return
  std::function<void(LoopEvent)> receiver_;  // main thread only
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
  const std::shared_ptr<LoopQueue>& queue() const { return queue_; }
  // The port's own handle on this loop, for the platform that made it; expires with the loop.
  std::weak_ptr<Win32EventLoop> typed_handle() const { return alive_; }

 private:
  Win32EventLoop() = default;
  static LRESULT CALLBACK wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::shared_ptr<LoopQueue> queue_ = std::make_shared<LoopQueue>();
  HWND wake_window_ = nullptr;  // message-only; destroyed with the loop, on the main thread
  std::shared_ptr<Win32EventLoop> alive_{this, [](Win32EventLoop*) {}};  // owns nothing; marks this as alive
};

}  // namespace qirano::win32
