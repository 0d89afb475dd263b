// Web view port on WebView2: one environment per process, a controller per window, the window.ipc forwarder.
#include "platform/win32/webview2_web_view.h"

#include <utility>

namespace qirano::win32 {

struct WebView2Runtime::State {
  CreateWebView2Environment create_environment;
  std::chrono::milliseconds creation_bound;
};

WebView2Runtime::WebView2Runtime(CreateWebView2Environment create_environment,
                                 std::chrono::milliseconds creation_bound)
    : state_(std::make_shared<State>(State{std::move(create_environment), creation_bound})) {}

WebView2Runtime::~WebView2Runtime() = default;

Result<std::unique_ptr<WebView>> WebView2Runtime::create_view(HWND, WebViewSettings) {
  return Result<std::unique_ptr<WebView>>::failure("not yet");
}

CreateWebView2Environment webview2_loader_environment() { return {}; }

std::string hresult_message(HRESULT) { return {}; }

}  // namespace qirano::win32
