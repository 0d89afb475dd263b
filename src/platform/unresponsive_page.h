// When a page that an engine keeps reporting as unresponsive is ended: only after it has stayed so for a while.
#pragma once

#include <chrono>
#include <optional>

namespace qirano {

// A page stuck in a script loop is ended once it has not answered for this long in a row; a page that is busy for
// a moment and then answers is never ended.
inline constexpr std::chrono::milliseconds HUNG_PAGE_GRACE{5000};
// Engines that report unresponsiveness repeat the report every few seconds while it lasts: reports further apart
// than this belong to separate runs.
inline constexpr std::chrono::milliseconds UNRESPONSIVE_REPORT_GAP{15000};

// The reports of one view. Main thread only.
class UnresponsivePageReports {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit UnresponsivePageReports(std::chrono::milliseconds grace = HUNG_PAGE_GRACE,
                                   std::chrono::milliseconds gap = UNRESPONSIVE_REPORT_GAP)
      : grace_(grace), gap_(gap) {}

  // The engine reports the page unresponsive at `now`: true when it has now been so for the grace in a row (the
  // run then ends: the page is to be ended once).
  bool report(TimePoint now) {
    if (!first_ || (last_ && now - *last_ > gap_)) first_ = now;
    last_ = now;
    if (now - *first_ < grace_) return false;
    answered();
    return true;
  }
  // The page answered something (a script came back): whatever run there was is over.
  void answered() {
    first_.reset();
    last_.reset();
  }

 private:
  std::chrono::milliseconds grace_;
  std::chrono::milliseconds gap_;
  std::optional<TimePoint> first_;
  std::optional<TimePoint> last_;
};

}  // namespace qirano
