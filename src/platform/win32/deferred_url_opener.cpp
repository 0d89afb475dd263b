// Opens URLs from the thread's message loop, never inside the call that asks.
#include "platform/win32/deferred_url_opener.h"

#include <utility>

#include "platform/win32/win32_window_class.h"

namespace qirano {

namespace {

constexpr wchar_t MESSENGER_CLASS[] = L"QiranoDeferredUrlOpener";
constexpr UINT OPEN_MESSAGE = WM_APP + 1;  // LPARAM: a std::string* the window takes over

}  // namespace

DeferredUrlOpener::DeferredUrlOpener(std::unique_ptr<UrlOpener> inner) : inner_(std::move(inner)) {}

DeferredUrlOpener::~DeferredUrlOpener() {
  if (!messenger_) return;
  // The URLs still waiting are dropped, and freed.
  MSG message{};
  while (PeekMessageW(&message, messenger_.get(), OPEN_MESSAGE, OPEN_MESSAGE, PM_REMOVE)) {
    delete reinterpret_cast<std::string*>(message.lParam);
  }
  SetWindowLongPtrW(messenger_.get(), GWLP_USERDATA, 0);
}

bool DeferredUrlOpener::launch(const std::string& url) {
  if (!messenger_) {
    if (!win32::register_window_class(MESSENGER_CLASS, &DeferredUrlOpener::procedure)) return false;
    messenger_.reset(CreateWindowExW(0, MESSENGER_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
    if (!messenger_) return false;
    SetWindowLongPtrW(messenger_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  auto waiting = std::make_unique<std::string>(url);
  if (!PostMessageW(messenger_.get(), OPEN_MESSAGE, 0, reinterpret_cast<LPARAM>(waiting.get()))) return false;
  waiting.release();  // the window owns it now
  return true;
}

LRESULT CALLBACK DeferredUrlOpener::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != OPEN_MESSAGE) return DefWindowProcW(window, message, wparam, lparam);
  const std::unique_ptr<std::string> url(reinterpret_cast<std::string*>(lparam));
  auto* self = reinterpret_cast<DeferredUrlOpener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && url) self->inner_->open_url(*url);  // a failure is dropped: there is no one to tell
  return 0;
}

}  // namespace qirano
