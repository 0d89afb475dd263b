// Fakes of the event sink and URL opener that record what the core asked of them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/url_opener.h"
#include "types/user_event.h"

namespace qirano::testing {

// Records every posted event in order. Thread-safe, like the real sink. After close() every post fails,
// as it does once the loop has ended.
class RecordingEventSink : public EventSink {
 public:
  bool post(UserEvent event) override;
  void close();
  std::vector<UserEvent> events() const;

 private:
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::vector<UserEvent> events_;
};

class RecordingUrlOpener : public UrlOpener {
 public:
  std::vector<std::string> urls;
  bool succeed = true;

 protected:
  bool launch(const std::string& url) override;
};

}  // namespace qirano::testing
