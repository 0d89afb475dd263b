// A stand-in for the WebView2 runtime: environment, controller, web view and settings as small COM objects that
// record every call the host makes and finish its asynchronous operations later, from this thread's messages.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/webview2_web_view.h"

namespace qirano::testing {

// How one asynchronous creation step (the environment, a controller) ends.
enum class Completion {
  Succeeds,     // the call returns S_OK; the handler gets the new object from a later message
  FailsAtOnce,  // the call itself returns the failure; the handler is never called
  FailsLater,   // the call returns S_OK; the handler gets the failure from a later message
  Never,        // the call returns S_OK; the handler is held until complete_late() or the double's end
};

struct WebView2DoubleOptions {
  Completion environment = Completion::Succeeds;
  Completion controller = Completion::Succeeds;
  HRESULT failure = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // what a failing step reports
  int script_rounds = 3;         // message rounds before a document-start script's registration completes
  HRESULT script_result = S_OK;  // what that completion reports
  int busy_environments = 0;     // the first this many environments fail later with ERROR_INVALID_STATE
};

// Main thread only. Declare it before the runtime that uses it: it must outlive every object it handed out.
//
// The calls it records, one line each: "create-environment args=<browser arguments>", "create-controller",
// "visible <0|1>", "bounds <left>,<top>,<right>,<bottom>", "background <A>,<R>,<G>,<B>", "devtools <0|1>",
// "zoom-control <0|1>", "setting <name> <0|1>" (any other setting), "add-script <text>", "add-script-completed",
// "navigate <url>", "execute-script <text>", "handled <0|1>", "cancel <0|1>", "close".
class WebView2Double {
 public:
  explicit WebView2Double(WebView2DoubleOptions options = {});
  ~WebView2Double();
  WebView2Double(const WebView2Double&) = delete;
  WebView2Double& operator=(const WebView2Double&) = delete;

  // What the runtime is given in place of the loader's function.
  win32::CreateWebView2Environment environment_function();

  std::vector<std::string> calls() const;
  // The position of the first call that starts with `prefix` at or after `from`; npos when there is none.
  std::size_t find(std::string_view prefix, std::size_t from = 0) const;
  std::size_t count(std::string_view prefix) const;
  // The user-data folder of every environment asked for, in order (nothing: none was given).
  std::vector<std::optional<std::wstring>> user_data_folders() const;

  // The double's COM objects still alive (environment, controllers, web views, settings, event arguments).
  int live_objects() const;
  int handlers_added() const;
  int handlers_removed() const;

  // Finishes the held steps (Completion::Never) successfully, from later messages.
  void complete_late();

  // The URL the newest web view reports as its document's; set by Navigate, or here.
  void set_source(const std::wstring& url);

  // Events of the newest web view, raised at once on this thread as the runtime raises them from the message loop.
  // A string message (any text, NULs included) or a message that is not a string (its JSON form).
  void post_string(const std::wstring& text, const std::wstring& source);
  void post_json(const std::wstring& json, const std::wstring& source);
  // `frame_source`: the address of the frame that asked, which only newer runtimes tell.
  void request_new_window(const std::wstring& uri, bool user_initiated = false,
                          std::optional<std::wstring> frame_source = std::nullopt);
  // The newest web view is about to navigate its top-level document; true when no handler cancelled it (the
  // address then becomes the document's, as once the navigation commits).
  bool start_navigation(const std::wstring& uri, bool user_initiated, bool redirected);
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason);
  // The browser process ends: every web view alive hears of it, oldest first.
  void end_browser();
  void complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  void load_content(bool error_page);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qirano::testing
