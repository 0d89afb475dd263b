// Opens URLs from the thread's message loop, never inside the call that asks.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/url_opener.h"
#include "platform/win32/win32_handles.h"

namespace qirano {

// The pages' requests to open a URL arrive inside WebView2's event handlers (a posted message, a new-window
// request), where the runtime does not support re-entrancy, and ShellExecuteW may run a message loop of its own
// (a shell dialog) inside that handler. So the URL is checked at once and handed to `inner` later, on the same
// thread, from its message loop, in the order asked. A URL still waiting when the opener goes is dropped.
// Made and used on one thread, which runs a message loop.
class DeferredUrlOpener final : public UrlOpener {
 public:
  explicit DeferredUrlOpener(std::unique_ptr<UrlOpener> inner);
  ~DeferredUrlOpener() override;
  DeferredUrlOpener(const DeferredUrlOpener&) = delete;
  DeferredUrlOpener& operator=(const DeferredUrlOpener&) = delete;

 protected:
  // True once the URL is queued; what the handler later makes of it is not known here.
  bool launch(const std::string& url) override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::unique_ptr<UrlOpener> inner_;
  WindowHandle messenger_;  // message-only, made at the first URL
};

}  // namespace qirano
