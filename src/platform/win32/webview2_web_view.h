// Web view port on WebView2: one environment per process, a controller per window, the window.ipc forwarder.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/unresponsive_page.h"
#include "platform/web_view.h"
#include "types/result.h"

// The SDK's interfaces, declared as its header declares them.
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace qirano::win32 {

// Handed to the browser when the environment starts.
inline constexpr wchar_t WEBVIEW2_BROWSER_ARGUMENTS[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// How long making one view may take, the environment included, before it counts as failed.
inline constexpr std::chrono::milliseconds WEBVIEW2_CREATION_BOUND{30000};

// CreateCoreWebView2EnvironmentWithOptions without the browser folder (the installed runtime is always used): the
// user-data folder (null: the runtime's default, beside the executable), the options and the completion handler.
// The loader's function, or a test's stand-in for it.
using CreateWebView2Environment =
    std::function<HRESULT(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

// Where the views keep their data: the folder, made if missing; nothing when there is none to be had.
using WebView2DataFolder = std::function<std::optional<std::wstring>()>;

// The engine of this process: makes the environment at the first view (with WEBVIEW2_BROWSER_ARGUMENTS) and a
// controller per view. Main thread only; it enters the thread's single-threaded COM apartment while it lives.
class WebView2Runtime {
 public:
  // The data folder is asked for when the environment is made (by default this user's, webview2_user_data_folder).
  // `unresponsive_grace`: how long a page must go on not answering before its view is ended (shorter in tests).
  explicit WebView2Runtime(CreateWebView2Environment create_environment,
                           std::chrono::milliseconds creation_bound = WEBVIEW2_CREATION_BOUND,
                           WebView2DataFolder data_folder = {},
                           std::chrono::milliseconds unresponsive_grace = HUNG_PAGE_GRACE);
  ~WebView2Runtime();
  WebView2Runtime(const WebView2Runtime&) = delete;
  WebView2Runtime& operator=(const WebView2Runtime&) = delete;

  // A view filling `window`'s client area and following its size, with the settings' page loading. Runs the
  // thread's messages until the controller exists and the document-start script is registered, then starts the
  // first navigation; fails with the cause (an HRESULT and its system message) when any step fails or the whole
  // does not finish within the bound. An environment refused with ERROR_INVALID_STATE (the browser of an earlier
  // runtime version still ending, as right after an update) is asked for again, within the same bound. The view is
  // released before its window.
  Result<std::unique_ptr<WebView>> create_view(HWND window, WebViewSettings settings);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The installed runtime, reached through WebView2Loader.dll beside the executable (looked up at the first call;
// a missing loader is reported as that call's failure).
CreateWebView2Environment webview2_loader_environment();

// The system's words for an HRESULT, without the trailing line break; empty when it has none.
std::string hresult_message(HRESULT result);

}  // namespace qirano::win32
