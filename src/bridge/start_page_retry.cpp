// The start page's retry schedule and the failures it applies to.
#include "bridge/start_page_retry.h"

#include <memory>
#include <utility>

namespace qirano {

std::chrono::milliseconds start_page_retry_delay(std::chrono::steady_clock::duration failing_for) {
  return failing_for < START_PAGE_FAST_PERIOD ? START_PAGE_FAST_RETRY : START_PAGE_SLOW_RETRY;
}

StartPageRetryPolicy::StartPageRetryPolicy(Clock now) : now_(std::move(now)) {}

std::optional<std::chrono::milliseconds> StartPageRetryPolicy::after_failure(PageLoadFailure failure) {
  // A cancelled load was replaced by another navigation, whose own outcome counts; anything else than a
  // silent backend will not go away by trying again.
  if (failure != PageLoadFailure::NotAnswering) return std::nullopt;
  const auto now = now_();
  if (!first_failure_) first_failure_ = now;
  return start_page_retry_delay(now - *first_failure_);
}

StartPageRetry make_start_page_retry(StartPageRetryPolicy policy) {
  // The port may copy its callback; the copies share one policy.
  auto shared = std::make_shared<StartPageRetryPolicy>(std::move(policy));
  return [shared](PageLoadFailure failure) { return shared->after_failure(failure); };
}

}  // namespace qirano
