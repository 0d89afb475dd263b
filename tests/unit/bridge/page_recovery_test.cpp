// Reloading a page whose engine process failed: the sliding one-minute budget and which ends count.
#include "bridge/page_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakes/fake_web_view.h"

namespace qirano {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

TEST(ReloadBudget, AtMostThreeInAnySixtySecondsAndTheFirstRefusalIsFinal) {
  struct Request {
    std::chrono::milliseconds at;
    bool granted;
  };
  const struct {
    const char* name;
    std::vector<Request> requests;
  } rows[] = {
      {"a burst: the fourth is refused", {{0ms, true}, {100ms, true}, {200ms, true}, {300ms, false}}},
      {"refused for good, even once the minute is over",
       {{0ms, true}, {1s, true}, {2s, true}, {3s, false}, {120s, false}, {600s, false}}},
      {"the window slides: a grant ages out exactly sixty seconds after it was made",
       {{0ms, true}, {30s, true}, {59s, true}, {60s, true}, {61s, false}}},
      {"one second short of that, it still counts", {{0ms, true}, {1s, true}, {2s, true}, {59999ms, false}}},
      {"a failure every twenty seconds is reloaded every time",
       {{0s, true}, {20s, true}, {40s, true}, {60s, true}, {80s, true}, {100s, true}, {120s, true}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReloadBudget budget;
    const Clock::time_point start{1h};
    for (const auto& request : row.requests) {
      EXPECT_EQ(budget.take(start + request.at), request.granted) << "at " << request.at.count() << " ms";
    }
  }
}

struct RecoveryRig {
  Clock::time_point now{1h};
  std::shared_ptr<testing::CallLog> log = std::make_shared<testing::CallLog>();
  testing::FakeWebView view{"desktop_view", log};
  ProcessEndCallback recover = make_page_recovery([this] { return now; });
};

TEST(PageRecovery, CrashesAndMemoryKillsReloadTheStartUrlWhileARequestedEndLeavesThePageAlone) {
  RecoveryRig rig;
  rig.recover(rig.view, PageProcessEnd::Requested);
  EXPECT_THAT(rig.log->entries(), IsEmpty());
  rig.recover(rig.view, PageProcessEnd::Crashed);
  rig.now += 1s;
  rig.recover(rig.view, PageProcessEnd::OutOfMemory);
  EXPECT_THAT(rig.log->entries(), ElementsAre("desktop_view.load_start_url()", "desktop_view.load_start_url()"));
  // Requested ends cost nothing: one more failure is still within the budget, the one after is not.
  rig.recover(rig.view, PageProcessEnd::Requested);
  rig.recover(rig.view, PageProcessEnd::Crashed);
  rig.recover(rig.view, PageProcessEnd::Crashed);
  rig.now += 10min;
  rig.recover(rig.view, PageProcessEnd::Crashed);
  EXPECT_EQ(rig.log->starting_with("desktop_view.load_start_url()").size(), 3u);
}

TEST(PageRecovery, APageEndedForNotAnsweringReloadsWithinTheSameBudget) {
  RecoveryRig rig;
  for (int i = 0; i < 3; ++i) rig.recover(rig.view, PageProcessEnd::Unresponsive);
  EXPECT_EQ(rig.log->starting_with("desktop_view.load_start_url()").size(), 3u);
  rig.recover(rig.view, PageProcessEnd::Crashed);
  EXPECT_EQ(rig.log->starting_with("desktop_view.load_start_url()").size(), 3u) << "the fourth within a minute";
}

TEST(PageRecovery, EachViewHasABudgetOfItsOwnSharedByCopiesOfItsCallback) {
  RecoveryRig desktop;
  RecoveryRig island;
  ProcessEndCallback desktop_copy = desktop.recover;
  for (int i = 0; i < 3; ++i) desktop_copy(desktop.view, PageProcessEnd::Crashed);
  desktop.recover(desktop.view, PageProcessEnd::Crashed);
  island.recover(island.view, PageProcessEnd::Crashed);
  EXPECT_EQ(desktop.log->entries().size(), 3u);
  EXPECT_EQ(island.log->entries().size(), 1u);
}

}  // namespace
}  // namespace qirano
