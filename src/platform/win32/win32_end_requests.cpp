// End requests on Windows: session end, a polite close (taskkill without /F) and console events reach the shell.
#include <windows.h>

#include <memory>

#include "platform/native.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_window_class.h"

namespace qirano {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"QiranoEndRequests";
constexpr UINT CONSOLE_END_MESSAGE = WM_APP + 9;
// Windows ends a process soon after its session-end notice returns; this is as long as the shell takes.
constexpr DWORD ORDERLY_END_LIMIT_MS = 5000;

struct Watcher {
  std::function<void()> on_request;
  HWND window = nullptr;
  KernelHandle handled{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Set once, on the main thread, before the console handler can run.
Watcher* watcher = nullptr;

// Runs what is queued for this thread (the end request the loop was just given among it) until nothing is left
// or the limit has passed: the shell stops its backend while handling the request.
void finish_queued_work() {
  const DWORD start = GetTickCount();
  MSG message{};
  while (GetTickCount() - start < ORDERLY_END_LIMIT_MS && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void request_end_and_finish() {
  watcher->on_request();
  finish_queued_work();
  SetEvent(watcher->handled.get());
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns, so the orderly end happens before.
      if (wparam) request_end_and_finish();
      return 0;
    case WM_CLOSE:
    case CONSOLE_END_MESSAGE: request_end_and_finish(); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Another thread, made by the system; the process ends when this returns for a close, log-off or shutdown.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
      event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  if (PostMessageW(watcher->window, CONSOLE_END_MESSAGE, 0, 0)) {
    WaitForSingleObject(watcher->handled.get(), ORDERLY_END_LIMIT_MS);
  }
  return TRUE;
}

}  // namespace

void watch_native_end_requests(const std::function<void()>& on_request) {
  if (watcher) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!win32::register_window_class(WINDOW_CLASS, &procedure)) return;
  // A top-level window (never shown): session-end notices go to top-level windows only, not message-only ones.
  const HWND window =
      CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return;
  // Lives as long as the process: the notices can come at any time until it ends.
  watcher = new Watcher{on_request, window};
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace qirano
