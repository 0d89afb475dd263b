// A web view for running the shell under Wine without a web engine: it loads nothing and replays page messages.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/web_view.h"
#include "platform/win32/win32_platform.h"

namespace qirano::testing {

// The messages the page at `url` posts, in order, each time it loads.
struct ScriptedPage {
  std::string url;
  std::vector<std::string> messages;
};

// What the views were asked to do, for the test to read (main thread).
struct ScriptedViewLog {
  std::vector<std::string> loads;      // the URL of every load, in order
  std::vector<std::string> evaluated;  // every script given to evaluate_script, in order
};

// Each load queues the page's messages; they reach on_ipc from the message loop, one per message, with the page's
// URL as the posting document, never during creation or a call into the view.
class ScriptedWebView final : public WebView {
 public:
  ScriptedWebView(WebViewSettings settings, std::vector<std::string> messages, std::shared_ptr<ScriptedViewLog> log);
  ~ScriptedWebView() override;
  ScriptedWebView(const ScriptedWebView&) = delete;
  ScriptedWebView& operator=(const ScriptedWebView&) = delete;

  void evaluate_script(const std::string& script) override { log_->evaluated.push_back(script); }
  void load_start_url() override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void deliver_next();

  WebViewSettings settings_;
  std::vector<std::string> messages_;
  std::shared_ptr<ScriptedViewLog> log_;
  std::deque<std::string> pending_;
  HWND messenger_ = nullptr;  // message-only
};

// A factory for Win32Platform: the view of a settings URL replays the page of that URL (no page: no messages).
win32::WebViewFactory scripted_web_views(std::vector<ScriptedPage> pages, std::shared_ptr<ScriptedViewLog> log);

}  // namespace qirano::testing
