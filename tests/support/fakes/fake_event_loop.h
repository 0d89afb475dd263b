// An event loop that hands posted events to the handler one at a time, in posting order, on the calling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/event_loop.h"
#include "support/fakes/call_log.h"

namespace qirano::testing {

// The loop's queue. Exists before the loop so a test can post (or inject a close request) ahead of run().
class FakeEventSink : public EventSink {
 public:
  explicit FakeEventSink(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  bool post(UserEvent event) override;
  // A window-shell notice, queued in order with the posts.
  void inject(LoopEvent event);
  // The next event, waiting up to `limit` for one.
  std::optional<LoopEvent> take(std::chrono::milliseconds limit);
  void end();
  bool ended() const;

 private:
  std::shared_ptr<CallLog> log_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<LoopEvent> queue_;
  bool ended_ = false;
};

class FakeEventLoop : public EventLoop {
 public:
  FakeEventLoop(std::shared_ptr<FakeEventSink> sink, std::shared_ptr<CallLog> log)
      : sink_(std::move(sink)), log_(std::move(log)) {}

  LoopProxy proxy() override { return LoopProxy(sink_); }
  // Runs until the handler exits, then delivers LoopEnding; a loop left idle for `idle_limit` also ends
  // (with `stalled` set and exit code -1) so that a test never hangs.
  int run(Handler handler) override;

  std::chrono::milliseconds idle_limit{5000};
  bool stalled = false;
  // The control value after each handler call, LoopEnding included.
  std::vector<ControlFlow> controls;

 private:
  std::shared_ptr<FakeEventSink> sink_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace qirano::testing
