// A web view for running the shell under Wine without a web engine: it loads nothing and replays page messages.
#include "scripted_web_view.h"

#include <utility>

namespace qirano::testing {

namespace {

constexpr wchar_t CLASS_NAME[] = L"QiranoScriptedWebView";
constexpr UINT DELIVER = WM_APP + 7;

}  // namespace

ScriptedWebView::ScriptedWebView(WebViewSettings settings, std::vector<std::string> messages,
                                 std::shared_ptr<ScriptedViewLog> log)
    : settings_(std::move(settings)), messages_(std::move(messages)), log_(std::move(log)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  // The class is registered only when the first view of this process is made; later views reuse
  // it.
  if (!GetClassInfoExW(instance, CLASS_NAME, &window_class)) {
    window_class = WNDCLASSEXW{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ScriptedWebView::procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = CLASS_NAME;
    RegisterClassExW(&window_class);
  }
  // A message-only window, with parent HWND_MESSAGE, is never shown and only receives the posted
  // DELIVER messages.
  messenger_ = CreateWindowExW(0, CLASS_NAME, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // Stores the view so the static procedure can find it. This is set before load_start_url posts
  // anything.
  SetWindowLongPtrW(messenger_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  load_start_url();
}

ScriptedWebView::~ScriptedWebView() {
  if (messenger_) DestroyWindow(messenger_);
}

void ScriptedWebView::load_start_url() {
  log_->loads.push_back(settings_.url);
  // Each load logs its URL and queues every message again, posting one DELIVER per message. The
  // messages therefore reach on_ipc later, from the message loop, not during this call.
  for (const auto& message : messages_) {
    pending_.push_back(message);
    PostMessageW(messenger_, DELIVER, 0, 0);
  }
}

void ScriptedWebView::deliver_next() {
  // Each DELIVER hands over the oldest queued message; with nothing queued it does nothing.
  if (pending_.empty()) return;
  std::string text = std::move(pending_.front());
  pending_.pop_front();
  // The view's own settings URL is passed as the posting document.
  if (settings_.on_ipc) settings_.on_ipc(std::move(text), settings_.url);
}

LRESULT CALLBACK ScriptedWebView::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == DELIVER) {
    // A window with no stored view ignores the message.
    if (auto* view = reinterpret_cast<ScriptedWebView*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      view->deliver_next();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

win32::WebViewFactory scripted_web_views(std::vector<ScriptedPage> pages, std::shared_ptr<ScriptedViewLog> log) {
  return [pages = std::move(pages), log = std::move(log)](win32::Win32ShellWindow&, WebViewSettings settings) {
    std::vector<std::string> messages;
    for (const auto& page : pages) {
      // Pages are matched by exact URL. With several pages of one URL the last one wins, and with
      // none the view posts nothing.
      if (page.url == settings.url) messages = page.messages;
    }
    return Result<std::unique_ptr<WebView>>::success(
        std::make_unique<ScriptedWebView>(std::move(settings), std::move(messages), log));
  };
}

}  // namespace qirano::testing
