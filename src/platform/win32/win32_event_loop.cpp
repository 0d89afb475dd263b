// Event loop port on the Win32 message loop: a thread-safe FIFO of loop events woken by a message-only window.
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_window_class.h"

#include <optional>
#include <utility>

namespace qirano::win32 {

namespace {

constexpr wchar_t WAKE_CLASS[] = L"QiranoLoopWake";
constexpr UINT WAKE_MESSAGE = WM_APP + 1;

}  // namespace

bool LoopQueue::push(LoopEvent event) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  pending_.push_back(std::move(event));
  wake_locked();
  return true;
}

void LoopQueue::wake_locked() {
  if (wake_armed_ || !wake_window_) return;
  // One wake message at a time keeps the thread's message queue far from its limit; should the post still fail,
  // the event stays queued and goes out with the next wake.
  wake_armed_ = PostMessageW(wake_window_, WAKE_MESSAGE, 0, 0) != FALSE;
}

void LoopQueue::attach(HWND wake_window) {
  std::lock_guard lock(mutex_);
  wake_window_ = wake_window;
}

void LoopQueue::set_receiver(std::function<void(LoopEvent)> receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = std::move(receiver);
  if (receiver_ && !pending_.empty()) wake_locked();
}

void LoopQueue::end() {
  std::deque<LoopEvent> dropped;
  std::lock_guard lock(mutex_);
  ended_ = true;
  wake_window_ = nullptr;
  dropped.swap(pending_);
}

void LoopQueue::on_wake() {
  std::optional<LoopEvent> event;
  {
    std::lock_guard lock(mutex_);
    wake_armed_ = false;
    // A modal loop inside the receiver (a system move, a menu) pumps this message too: the receiver sees one event
    // at a time, so the rest waits until it returns.
    if (dispatching_ || !receiver_ || pending_.empty()) return;
    event = std::move(pending_.front());
    pending_.pop_front();
    dispatching_ = true;
  }
  receiver_(std::move(*event));
  std::lock_guard lock(mutex_);
  dispatching_ = false;
  if (receiver_ && !pending_.empty()) wake_locked();
}

std::unique_ptr<Win32EventLoop> Win32EventLoop::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(WAKE_CLASS, &Win32EventLoop::wake_procedure)) return nullptr;
  std::unique_ptr<Win32EventLoop> loop(new Win32EventLoop());
  loop->wake_window_ = CreateWindowExW(0, WAKE_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!loop->wake_window_) return nullptr;
  SetWindowLongPtrW(loop->wake_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(loop->queue_.get()));
  loop->queue_->attach(loop->wake_window_);
  return loop;
}

Win32EventLoop::~Win32EventLoop() {
  alive_.reset();
  queue_->set_receiver(nullptr);
  queue_->end();
  if (wake_window_) DestroyWindow(wake_window_);
}

LRESULT CALLBACK Win32EventLoop::wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WAKE_MESSAGE) {
    if (auto* queue = reinterpret_cast<LoopQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) queue->on_wake();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Win32EventLoop::run(Handler handler) {
  ControlFlow control;
  bool exiting = false;
  queue_->set_receiver([&](LoopEvent event) {
    if (exiting) return;
    handler(std::move(event), control);
    if (control.state == ControlFlow::State::Exit) {
      exiting = true;
      queue_->end();
    }
  });
  MSG message{};
  while (!exiting) {
    // Messages sent by other threads are handled inside PeekMessage, which may then return with nothing posted:
    // the end flag is looked at after each round, so an end asked for from inside one (a session end, whose
    // handler runs the queued events itself) is seen at once.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT: only the handler ends this loop, so a quit posted by someone else is not obeyed.
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    if (exiting) break;
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  queue_->set_receiver(nullptr);
  queue_->end();
  handler(LoopEnding{}, control);
  return control.exit_code;
}

}  // namespace qirano::win32
