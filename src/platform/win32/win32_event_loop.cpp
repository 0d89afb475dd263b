// Event loop port on the Win32 message loop: the loop queue wakes it through a message-only window.
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_window_class.h"

#include <utility>

namespace qirano::win32 {

namespace {

constexpr wchar_t WAKE_CLASS[] = L"QiranoLoopWake";
constexpr UINT WAKE_MESSAGE = WM_APP + 1;

}  // namespace

bool MessageWokenQueue::request_wake() {
  // Should the post fail, the event stays queued and goes out with the next wake.
  return wake_window_ && PostMessageW(wake_window_, WAKE_MESSAGE, 0, 0) != FALSE;
}

void MessageWokenQueue::on_wake() {
  if (deliver_one() && !request_wake()) wake_spent();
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
    if (auto* queue = reinterpret_cast<MessageWokenQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) queue->on_wake();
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
