/*
 * Checks the start-page retry schedule. start_page_retry_delay maps how long loading has been
 * failing to a delay. make_start_page_retry wraps a StartPageRetryPolicy, built with an injected
 * clock, into a copyable callback that answers each failure with a delay or with none. Here the
 * clock is a lambda that reads a local time point, and the at helper moves that time point.
 */
#include "bridge/start_page_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace qirano {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(StartPageRetry, EveryHalfSecondForTheFirstThirtySecondsThenEveryFive) {
  const struct {
    std::chrono::steady_clock::duration failing_for;
    milliseconds delay;
  } rows[] = {
      {0s, 500ms}, {500ms, 500ms}, {29'999ms, 500ms}, {30s, 5s}, {30'001ms, 5s}, {10min, 5s}, {24h, 5s},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(start_page_retry_delay(row.failing_for), row.delay)
        << std::chrono::duration_cast<milliseconds>(row.failing_for).count() << " ms";
  }
}

TEST(StartPageRetry, OnlyASilentBackendIsWaitedForTimedFromItsFirstFailure) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  auto retry = make_start_page_retry(StartPageRetryPolicy([&now] { return now; }));
  const auto at = [&](std::chrono::steady_clock::duration since_start, PageLoadFailure failure) {
    now = std::chrono::steady_clock::time_point{} + 1h + since_start;
    return retry(failure);
  };
  const std::optional<milliseconds> none;
  EXPECT_EQ(at(0s, PageLoadFailure::Cancelled), none);
  // The first NotAnswering failure is at 10 s, so 39 s is 29 s into the schedule (still 500 ms)
  // and 40 s is 30 s into it (5 s).
  EXPECT_EQ(at(10s, PageLoadFailure::NotAnswering), 500ms) << "the schedule starts at the first failure";
  EXPECT_EQ(at(39s, PageLoadFailure::NotAnswering), 500ms);
  EXPECT_EQ(at(40s, PageLoadFailure::NotAnswering), 5s);
  // Other and Cancelled failures are never retried, even after the schedule has started.
  EXPECT_EQ(at(41s, PageLoadFailure::Other), none);
  EXPECT_EQ(at(41s, PageLoadFailure::Cancelled), none);
  // Copies of the callback share the policy: the schedule does not start over.
  auto copy = retry;
  // The copy still sees the clock at 41 s, which is 31 s after the first failure, so it gets 5 s.
  EXPECT_EQ(copy(PageLoadFailure::NotAnswering), 5s);
}

}  // namespace
}  // namespace qirano
