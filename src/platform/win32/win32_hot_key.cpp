// Hot-key port on Win32: RegisterHotKey on a hidden window of the kit's own thread, which runs its message loop.
#include "platform/win32/win32_hot_key.h"
#include "platform/win32/win32_window_class.h"

#include <future>
#include <system_error>

namespace qirano::win32 {

namespace {

constexpr const wchar_t* WINDOW_CLASS = L"QiranoAiOsHotKeyWindow";
constexpr UINT HOT_KEY_MODIFIERS = MOD_ALT | MOD_SHIFT | MOD_NOREPEAT;
constexpr UINT HOT_KEY_VIRTUAL_KEY = 'M';

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_HOTKEY: {
      auto* notices = reinterpret_cast<BlockingQueue<HotKeyNotice>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (notices && wparam == static_cast<WPARAM>(Win32HotKeyKit::HOT_KEY_ID))
        notices->push(HotKeyNotice{Win32HotKeyKit::HOT_KEY_ID, true});
      return 0;
    }
    case WM_CLOSE:
      // Only the kit asks (its destructor): the keys are let go on the thread that holds them.
      UnregisterHotKey(window, Win32HotKeyKit::HOT_KEY_ID);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Creates the receiving window and registers the keys on it: the window, or null (and nothing left) on failure.
HWND create_registered_window(BlockingQueue<HotKeyNotice>* notices) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(WINDOW_CLASS, &window_proc)) return nullptr;
  // Message-only: hot keys need a window, never a visible one.
  HWND window = CreateWindowExW(0, WINDOW_CLASS, L"QIRANO AI OS hot key", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (!window) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(notices));
  // Fails when another program (or window) holds Alt+Shift+M.
  if (!RegisterHotKey(window, Win32HotKeyKit::HOT_KEY_ID, HOT_KEY_MODIFIERS, HOT_KEY_VIRTUAL_KEY)) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

}  // namespace

Win32HotKeyKit::~Win32HotKeyKit() {
  if (thread_.joinable()) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  notices_->close();
}

bool Win32HotKeyKit::register_alt_shift_m() {
  if (thread_.joinable()) return true;
  std::promise<HWND> registered;
  std::future<HWND> result = registered.get_future();
  try {
    // The promise moves into the thread: its end of the exchange lives there until the value is set.
    thread_ = std::thread([registered = std::move(registered), notices = notices_.get()]() mutable {
      HWND window = create_registered_window(notices);
      registered.set_value(window);
      if (!window) return;
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
  } catch (const std::system_error&) {
    return false;
  }
  window_ = result.get();
  if (!window_) {
    thread_.join();
    return false;
  }
  return true;
}

}  // namespace qirano::win32
