/*
 * The fake sink's queue and the loop that drains it. post and inject push under one mutex and wake
 * a waiting take; run takes events one by one until the handler asks to exit or nothing arrives
 * within idle_limit. When run stops, the sink is marked ended, so later posts fail and are logged
 * as "post-failed <name>".
 */
#include "support/fakes/fake_event_loop.h"

namespace qirano::testing {

bool FakeEventSink::post(UserEvent event) {
  const std::string name = event_name(event);
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      log_->add("post-failed " + name);
      return false;
    }
    log_->add("post " + name);
    queue_.push_back(std::move(event));
  }
  ready_.notify_all();
  return true;
}

void FakeEventSink::inject(LoopEvent event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
  }
  ready_.notify_all();
}

std::optional<LoopEvent> FakeEventSink::take(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups; take returns nullopt only if the queue is
  // still empty when the limit runs out.
  if (!ready_.wait_for(lock, limit, [&] { return !queue_.empty(); })) return std::nullopt;
  LoopEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

void FakeEventSink::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

bool FakeEventSink::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

int FakeEventLoop::run(Handler handler) {
  log_->add("loop.run()");
  int code = -1;
  while (true) {
    auto event = sink_->take(idle_limit);
    if (!event) {
      stalled = true;
      break;
    }
    ControlFlow control;
    handler(std::move(*event), control);
    controls.push_back(control);
    if (control.state == ControlFlow::State::Exit) {
      code = control.exit_code;
      break;
    }
  }
  // Because the sink is ended before LoopEnding is delivered, any post the handler makes during
  // that last call already fails.
  sink_->end();
  log_->add("loop.ending");
  ControlFlow control;
  handler(LoopEnding{}, control);
  controls.push_back(control);
  return code;
}

}  // namespace qirano::testing
