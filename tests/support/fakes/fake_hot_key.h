// A hot-key kit whose registration can be made to fail and whose notices a test pushes.
#pragma once

#include <memory>

#include "platform/hot_key.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

class FakeHotKeyKit : public HotKeyKit {
 public:
  explicit FakeHotKeyKit(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool register_alt_shift_m() override {
    log_->add("hot_key.register_alt_shift_m()");
    return registers;
  }
  std::shared_ptr<BlockingQueue<HotKeyNotice>> notices() override { return queue; }

  bool registers = true;
  std::shared_ptr<BlockingQueue<HotKeyNotice>> queue = std::make_shared<BlockingQueue<HotKeyNotice>>();

 private:
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
