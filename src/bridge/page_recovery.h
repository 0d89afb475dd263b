// Bringing a page back after its engine process failed: its start URL again, at most a few times a minute.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

#include "platform/web_view.h"

namespace qirano {

inline constexpr std::size_t PAGE_RELOADS_PER_WINDOW = 3;
inline constexpr std::chrono::seconds PAGE_RELOAD_WINDOW{60};

// At most `limit` grants in any `window` (sliding: a grant ages out `window` after it was made). The first
// refusal is final: a process that keeps failing is left alone until the next start.
class ReloadBudget {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit ReloadBudget(std::size_t limit = PAGE_RELOADS_PER_WINDOW,
                        std::chrono::steady_clock::duration window = PAGE_RELOAD_WINDOW);
  // True when a reload at `now` is within the budget; it is then counted.
  bool take(TimePoint now);

 private:
  std::size_t limit_;
  std::chrono::steady_clock::duration window_;
  std::deque<TimePoint> granted_;
  bool exhausted_ = false;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The process-end callback of one view: a crash, an out-of-memory end or the end of a page that stopped answering
// loads the view's start URL again while
// the view's own budget allows it; an end that was asked for leaves the view alone and costs nothing.
ProcessEndCallback make_page_recovery(SteadyClock clock = std::chrono::steady_clock::now);

}  // namespace qirano
