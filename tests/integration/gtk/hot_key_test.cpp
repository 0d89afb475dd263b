// The X11 hot key: real key events from xdotool (also with NumLock on), and a grab refused by another client.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "display_harness.h"
#include "platform/native.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qirano::gtk::testing {
namespace {

// Collects `count` notices on a thread (the queue only blocks) while the main context runs.
std::vector<HotKeyNotice> collect(HotKeyKit& kit, std::size_t count, const std::vector<std::string>& keys) {
  auto queue = kit.notices();
  std::promise<std::vector<HotKeyNotice>> promise;
  auto future = promise.get_future();
  std::thread reader([queue, count, &promise] {
    std::vector<HotKeyNotice> got;
    while (got.size() < count) {
      auto notice = queue->receive();
      if (!notice) break;
      got.push_back(*notice);
    }
    promise.set_value(got);
  });
  std::vector<std::string> argv{"xdotool", "key"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  EXPECT_EQ(run_program(argv), 0);
  const bool done = pump_until([&] { return future.wait_for(0s) == std::future_status::ready; });
  if (!done) queue->close();  // unblocks the reader
  reader.join();
  return future.get();
}

TEST(X11HotKey, AltShiftMGivesOnePressAndOneReleaseAlsoWithNumLock) {
  auto platform = make_native_platform();
  auto& kit = platform->hot_keys();
  ASSERT_TRUE(kit.register_alt_shift_m());

  for (const auto& keys : {std::vector<std::string>{"alt+shift+m"},
                           std::vector<std::string>{"Num_Lock", "alt+shift+m", "Num_Lock"}}) {
    auto notices = collect(kit, 2, keys);
    ASSERT_EQ(notices.size(), 2u) << keys.size();
    EXPECT_TRUE(notices[0].pressed);
    EXPECT_FALSE(notices[1].pressed);
    EXPECT_EQ(notices[0].id, notices[1].id);
  }
  // Other combinations with M are not ours.
  auto queue = kit.notices();
  ASSERT_EQ(run_program({"xdotool", "key", "alt+m", "ctrl+alt+shift+m"}), 0);
  queue->push(HotKeyNotice{99, true});  // marker after the keys
  std::optional<HotKeyNotice> first;
  std::thread reader([&] { first = queue->receive(); });
  pump_until([&] { return false; }, 300ms);
  reader.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 99u);
}

TEST(X11HotKey, AGrabHeldByAnotherClientMeansNoHotKeyAndNothingLeftGrabbed) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const ::Window root = DefaultRootWindow(other);
  const KeyCode m = XKeysymToKeycode(other, XK_m);
  // Only the NumLock variant is taken, so some of our grabs succeed before one is refused.
  XGrabKey(other, m, Mod1Mask | ShiftMask | Mod2Mask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  {
    auto platform = make_native_platform();
    EXPECT_FALSE(platform->hot_keys().register_alt_shift_m());
  }
  XUngrabKey(other, m, Mod1Mask | ShiftMask | Mod2Mask, root);
  XSync(other, False);

  // Every variant is free again: a third client can take each of them.
  Display* third = XOpenDisplay(nullptr);
  ASSERT_NE(third, nullptr);
  static int errors = 0;
  errors = 0;
  auto previous = XSetErrorHandler([](Display*, XErrorEvent*) -> int {
    ++errors;
    return 0;
  });
  for (unsigned variant : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    XGrabKey(third, m, Mod1Mask | ShiftMask | variant, DefaultRootWindow(third), False, GrabModeAsync, GrabModeAsync);
  }
  XSync(third, False);
  XSetErrorHandler(previous);
  EXPECT_EQ(errors, 0);
  XCloseDisplay(third);
  XCloseDisplay(other);
}

}  // namespace
}  // namespace qirano::gtk::testing
