// The Win32 platform with its real tray and hot-key kits and the WebView2 runtime, as the native one of this build.
#include "platform/native.h"
#include "platform/win32/shell_execute_url_opener.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/webview2_web_view.h"
#include "platform/win32/win32_hot_key.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_tray.h"

namespace qirano {

std::unique_ptr<Platform> make_native_platform() {
  // One runtime for both views: one environment, and so one browser and its processes for both pages.
  auto runtime = std::make_shared<win32::WebView2Runtime>(win32::webview2_loader_environment());
  return std::make_unique<win32::Win32Platform>(std::make_unique<win32::Win32HotKeyKit>(),
                                                std::make_unique<win32::Win32TrayKit>(),
                                                [runtime](win32::Win32ShellWindow& window, WebViewSettings settings) {
                                                  return runtime->create_view(window.hwnd(), std::move(settings));
                                                });
}

std::optional<Error> native_web_engine_missing() {
  const auto missing = win32::webview2_runtime_missing();
  if (!missing) return std::nullopt;
  return Error::native(ErrorCategory::Hresult, static_cast<std::int64_t>(static_cast<std::uint32_t>(*missing)),
                       "no Microsoft Edge WebView2 Runtime is installed");
}

void offer_native_web_engine() {
  // At once: no message loop runs after this (the program ends).
  if (win32::ask_to_open_webview2_download()) ShellExecuteUrlOpener().open_url(win32::WEBVIEW2_DOWNLOAD_PAGE);
}

}  // namespace qirano
