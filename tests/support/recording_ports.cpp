/*
 * Sink posts and close take the same mutex, so each post either lands before close or fails after
 * it; events() returns a copy made under the lock. The URL opener records every URL, even when it
 * is set to fail.
 */
#include "support/recording_ports.h"

#include <utility>

namespace qirano::testing {

bool RecordingEventSink::post(UserEvent event) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  events_.push_back(std::move(event));
  return true;
}

void RecordingEventSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::vector<UserEvent> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool RecordingUrlOpener::launch(const std::string& url) {
  urls.push_back(url);
  return succeed;
}

}  // namespace qirano::testing
