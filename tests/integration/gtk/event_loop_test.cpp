// The GLib event loop port: order, wake-ups from other threads, exit code, the final notice, posts after the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "display_harness.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

// Keeps the ending notices apart from the other events, so the event count and order checks see
// only posted events and the single LoopEnding is counted on its own.
struct Record {
  std::vector<LoopEvent> events;
  int endings = 0;
};

// A DragWindow event tagged "<thread>:<n>", so each sender's order can be checked.
UserEvent tagged(int thread, int n) { return DragWindow{std::to_string(thread) + ":" + std::to_string(n)}; }

TEST(GtkEventLoop, DeliversEveryPostInOrderPerSenderThenEndsOnceWithTheExitCode) {
  auto platform = make_native_platform();
  auto created = platform->create_event_loop();
  ASSERT_TRUE(created.ok()) << created.error();
  auto& loop = *created.value();
  LoopProxy proxy = loop.proxy();

  // Posted before run() starts, so it must come out first, ahead of every sender's events: the
  // check on record.events.front() expects "9:0".
  ASSERT_TRUE(proxy.post(tagged(9, 0)));  // before the loop runs: kept until it does
  constexpr int SENDERS = 4;
  constexpr int PER_SENDER = 500;
  std::vector<std::thread> senders;
  for (int t = 0; t < SENDERS; ++t) {
    // Each sender gets its own copy of the proxy and posts "t:0" to "t:499" in order, all at once
    // with the other senders.
    senders.emplace_back([proxy, t] {
      for (int n = 0; n < PER_SENDER; ++n) proxy.post(tagged(t, n));
    });
  }
  // Quit is posted only after every sender has been joined, so it comes after all 2000 tagged
  // events and must be the last one recorded.
  std::thread finisher([&] {
    for (auto& sender : senders) sender.join();
    proxy.post(Quit{});
  });

  Record record;
  const int code = loop.run([&](LoopEvent event, ControlFlow& control) {
    if (std::holds_alternative<LoopEnding>(event)) {
      ++record.endings;
      return;
    }
    // Decided before the move below, because the event is no longer usable once it has been
    // pushed.
    const bool quit = std::holds_alternative<UserEvent>(event) && std::holds_alternative<Quit>(std::get<UserEvent>(event));
    record.events.push_back(std::move(event));
    if (quit) control.exit(7);
  });
  finisher.join();

  EXPECT_EQ(code, 7);
  EXPECT_EQ(record.endings, 1);
  // 1 early post + 4 senders × 500 + 1 Quit = 2002 recorded events.
  ASSERT_EQ(record.events.size(), 1u + SENDERS * PER_SENDER + 1u);
  EXPECT_EQ(std::get<DragWindow>(std::get<UserEvent>(record.events.front())).source, "9:0");
  std::vector<std::size_t> next(SENDERS, 0);
  // Leaves out the early "9:0" at the front and the Quit at the back. Sender ids are single digits
  // 0 to 3, so source[0] - '0' is the index into next. For each sender, next[t] is the number it
  // is expected to have posted next.
  for (std::size_t i = 1; i + 1 < record.events.size(); ++i) {
    const auto& source = std::get<DragWindow>(std::get<UserEvent>(record.events[i])).source;
    const auto t = static_cast<std::size_t>(source[0] - '0');
    EXPECT_EQ(source, std::to_string(t) + ":" + std::to_string(next[t])) << "sender order broken at " << i;
    ++next[t];
  }

  // run() has returned, so a post must fail both on this thread and on another.
  EXPECT_FALSE(proxy.post(ShowDesktop{})) << "a post after the loop has ended must fail";
  std::thread late([proxy] { EXPECT_FALSE(proxy.post(ShowDesktop{})); });
  late.join();
}

// Quit and ShowDesktop are both queued before run(). Once the handler exits on Quit, ShowDesktop
// must never reach it, so seen holds only Quit's variant index.
TEST(GtkEventLoop, EventsAfterTheExitingOneAreNotHandled) {
  auto platform = make_native_platform();
  auto loop = std::move(platform->create_event_loop()).value();
  LoopProxy proxy = loop->proxy();
  proxy.post(Quit{});
  proxy.post(ShowDesktop{});
  std::vector<std::size_t> seen;
  loop->run([&](LoopEvent event, ControlFlow& control) {
    if (auto* user = std::get_if<UserEvent>(&event)) {
      seen.push_back(user->index());
      if (std::holds_alternative<Quit>(*user)) control.exit(0);
    }
  });
  EXPECT_EQ(seen, std::vector<std::size_t>{UserEvent(Quit{}).index()});
}

TEST(GtkEventLoop, RefusesToBeCreatedOffTheMainThread) {
  auto platform = make_native_platform();
  bool refused = false;
  // Written on the other thread and read only after join(), which orders the write before the
  // read.
  std::thread other([&] { refused = !platform->create_event_loop().ok(); });
  other.join();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace qirano::gtk::testing
