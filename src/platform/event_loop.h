// Event loop port: the main-thread loop, its thread-safe proxy and the handler's control value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "types/user_event.h"

namespace qirano {

using WindowId = std::uint64_t;

// The receiving side of a proxy. post() is thread-safe, never blocks, keeps posting order,
// wakes the loop, and returns false once the loop has ended (the event is then dropped).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool post(UserEvent event) = 0;
};

// A copyable handle that posts a UserEvent into the loop from any thread.
class LoopProxy {
 public:
  LoopProxy() = default;
  explicit LoopProxy(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}
  bool post(UserEvent event) const { return sink_ && sink_->post(std::move(event)); }

 private:
  std::shared_ptr<EventSink> sink_;
};

// The user asked to close a window (title-bar button, Alt+F4); the window itself is kept.
struct CloseRequested {
  WindowId window = 0;
};
// The loop's final notice, delivered once after the handler asked to exit.
struct LoopEnding {};

using LoopEvent = std::variant<UserEvent, CloseRequested, LoopEnding>;

// The slot the loop passes with every call and reads after it.
struct ControlFlow {
  enum class State { Wait, Exit };
  State state = State::Wait;
  int exit_code = 0;
  void wait() { state = State::Wait; }
  void exit(int code) {
    state = State::Exit;
    exit_code = code;
  }
};

class EventLoop {
 public:
  using Handler = std::function<void(LoopEvent event, ControlFlow& control)>;
  virtual ~EventLoop() = default;
  virtual LoopProxy proxy() = 0;
  // Runs on the main thread, one event at a time in posting order, sleeping while nothing is pending,
  // until the handler sets Exit; then delivers LoopEnding and returns the exit code.
  virtual int run(Handler handler) = 0;
};

}  // namespace qirano
