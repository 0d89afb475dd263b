// When a view tries its start page again while the backend does not answer yet: every 500 ms for the first
// 30 s after the first failure, then every 5 s, for as long as the shell runs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/web_view.h"

namespace qirano {

inline constexpr std::chrono::milliseconds START_PAGE_FAST_RETRY{500};
inline constexpr std::chrono::milliseconds START_PAGE_FAST_PERIOD{30'000};
inline constexpr std::chrono::milliseconds START_PAGE_SLOW_RETRY{5'000};

// The wait before the next try once the start page has been failing for `failing_for`.
std::chrono::milliseconds start_page_retry_delay(std::chrono::steady_clock::duration failing_for);

// One per view. Only a backend that does not answer is waited for; any other failure ends the tries.
class StartPageRetryPolicy {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit StartPageRetryPolicy(Clock now = [] { return std::chrono::steady_clock::now(); });

  std::optional<std::chrono::milliseconds> after_failure(PageLoadFailure failure);

 private:
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> first_failure_;
};

// The port's callback over a policy of its own.
StartPageRetry make_start_page_retry(StartPageRetryPolicy policy = StartPageRetryPolicy());

}  // namespace qirano
