// Bringing a page back after its engine process failed: its start URL again, at most a few times a minute.
#include "bridge/page_recovery.h"

#include <memory>
#include <utility>

namespace qirano {

ReloadBudget::ReloadBudget(std::size_t limit, std::chrono::steady_clock::duration window)
    : limit_(limit), window_(window) {}

bool ReloadBudget::take(TimePoint now) {
  if (exhausted_) return false;
  while (!granted_.empty() && now - granted_.front() >= window_) granted_.pop_front();
  if (granted_.size() >= limit_) {
    exhausted_ = true;
    return false;
  }
  granted_.push_back(now);
  return true;
}

ProcessEndCallback make_page_recovery(SteadyClock clock) {
  // Shared so that copies of the callback keep one budget per view.
  auto budget = std::make_shared<ReloadBudget>();
  return [budget, clock = std::move(clock)](WebView& view, PageProcessEnd end) {
    if (end == PageProcessEnd::Requested) return;
    if (budget->take(clock())) view.load_start_url();
  };
}

}  // namespace qirano
