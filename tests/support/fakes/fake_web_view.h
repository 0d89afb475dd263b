// A web view that records the settings it was built with and every script evaluated in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/web_view.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

struct FakeWebViewState {
  std::string name;
  WebViewSettings settings;
  std::vector<std::string> scripts;
  const WebView* view = nullptr;     // the view made with this state, while it lives
  std::string shares_process_with;  // the name of the view given as share_process_with, if any
};

class FakeWebView : public WebView {
 public:
  FakeWebView(std::shared_ptr<FakeWebViewState> state, std::shared_ptr<CallLog> log)
      : state_(std::move(state)), log_(std::move(log)) {}
  // A view of its own, named as the log shows it.
  FakeWebView(std::string name, std::shared_ptr<CallLog> log)
      : FakeWebView(std::make_shared<FakeWebViewState>(), std::move(log)) {
    state_->name = std::move(name);
  }
  void evaluate_script(const std::string& script) override {
    log_->add(state_->name + ".eval(" + script + ")");
    state_->scripts.push_back(script);
  }
  void load_start_url() override { log_->add(state_->name + ".load_start_url()"); }

 private:
  std::shared_ptr<FakeWebViewState> state_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
