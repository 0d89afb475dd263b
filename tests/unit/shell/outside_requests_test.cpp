// Requests from outside the windows: the system ending the shell, and a second start's claim and request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>

#include "shell/outside_requests.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "support/fakes/fake_backend_services.h"
#include "support/fakes/fake_platform.h"
#include "support/recording_ports.h"

namespace qirano {
namespace {

using ::testing::ElementsAre;

TEST(OutsideRequests, ArriveThroughTheLoopReadyHookAndTakeTheTrayItemsRoad) {
  testing::FakePlatform platform;
  testing::FakeBackendServices backend{platform.log};
  testing::RecordingUrlOpener opener;
  std::ostringstream errors;
  LoopProxy kept;
  const int code = run_shell(platform, backend, opener, errors, [&](const LoopProxy& proxy) {
    platform.log->add("loop ready");
    kept = proxy;
    // As if a second start asked to come forward, then the system asked the shell to end.
    EXPECT_TRUE(post_show_request(proxy));
    EXPECT_TRUE(post_end_request(proxy));
  });
  EXPECT_EQ(code, 0);
  const auto calls = platform.log->entries();
  const auto at = [&](const std::string& entry) {
    return std::find(calls.begin(), calls.end(), entry) - calls.begin();
  };
  // Attached before anything is built in the loop, so nothing on screen can miss a request.
  EXPECT_EQ(at("loop ready"), at("platform.create_event_loop()") + 1);
  EXPECT_LT(at("loop ready"), at("hot_key.register_alt_shift_m()"));
  EXPECT_THAT(platform.log->starting_with("post "), ElementsAre("post ShowDesktop", "post Quit"));
  EXPECT_TRUE(platform.log->contains("desktop.focus()"));
  EXPECT_LT(at("loop.run()"), at("backend.stop_backend()"));
  // A shell that has ended takes no more requests, so a later start does not rely on it.
  EXPECT_FALSE(post_show_request(kept));
}

// A holder scripted by the number of calls: when the lock frees, when it listens, how it answers.
class ScriptedLock final : public InstanceLock {
 public:
  int lock_free_from_try = INT_MAX;
  int failed_sends = 0;           // sends refused before the holder listens
  int pending_replies = INT_MAX;  // replies still pending before the outcome below
  ShowReply outcome = ShowReply::Shown;

  int tries = 0, sends = 0, waits = 0, pauses = 0;

  bool try_lock() override { return tries++ >= lock_free_from_try; }
  bool send_show_request() override {
    open_ = sends++ >= failed_sends;
    return open_;
  }
  ShowReply wait_for_reply(std::chrono::milliseconds limit) override {
    EXPECT_EQ(limit, INSTANCE_WAIT_STEP);
    EXPECT_TRUE(open_);
    if (waits++ < pending_replies) return ShowReply::Pending;
    open_ = false;
    return outcome;
  }
  void serve(std::function<bool()>) override {}

 private:
  bool open_ = false;
};

TEST(SingleInstance, ClaimDecidesTheRoleOfThisStart) {
  const struct {
    const char* name;
    ScriptedLock lock;
    InstanceRole role;
  } cases[] = {
      {"nobody holds the lock", [] { ScriptedLock l; l.lock_free_from_try = 0; return l; }(), InstanceRole::Primary},
      {"the running shell answers", [] { ScriptedLock l; l.pending_replies = 0; return l; }(), InstanceRole::Forwarded},
      {"a shell still starting answers late", [] { ScriptedLock l; l.pending_replies = 60; return l; }(),
       InstanceRole::Forwarded},
      {"a shell that has just taken the lock listens a moment later",
       [] { ScriptedLock l; l.failed_sends = 3; l.pending_replies = 1; return l; }(), InstanceRole::Forwarded},
      {"a shell that is ending drops the request, then frees the lock",
       [] {
         ScriptedLock l;
         l.pending_replies = 5;
         l.outcome = ShowReply::Gone;
         l.failed_sends = 1;
         l.lock_free_from_try = 30;
         return l;
       }(),
       InstanceRole::Primary},
      {"a shell that never answers nor ends", ScriptedLock{}, InstanceRole::Unlocked},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    auto& lock = c.lock;
    EXPECT_EQ(claim_single_instance(lock, [&](std::chrono::milliseconds step) {
                EXPECT_EQ(step, INSTANCE_WAIT_STEP);
                ++lock.pauses;
              }),
              c.role);
    // Never longer than the 2 s for an answer plus the 10 s for the lock.
    EXPECT_LE(lock.waits + lock.pauses, INSTANCE_WAIT_STEPS);
    if (c.role == InstanceRole::Unlocked) {
      EXPECT_EQ(lock.waits + lock.pauses, INSTANCE_WAIT_STEPS);
    }
    if (c.lock.lock_free_from_try == 0) {
      EXPECT_EQ(lock.sends, 0) << "a free lock asks nobody";
    }
  }
}

}  // namespace
}  // namespace qirano
