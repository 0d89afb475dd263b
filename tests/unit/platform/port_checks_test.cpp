// The input checks the port interfaces make once, before any port is called: what a port never receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fakes/fake_event_loop.h"
#include "support/fakes/fake_platform.h"
#include "support/fakes/fake_tray.h"
#include "support/fakes/fake_window.h"
#include "support/recording_ports.h"

namespace qirano {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeWindow;
using testing::FakeWindowState;

// Values that must never reach a port as a size or a position.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The byte count is independent of width and height, so buffers of the wrong length can be built;
// each byte is 9.
RgbaImage image(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  return RgbaImage{width, height, std::vector<std::uint8_t>(bytes, 9)};
}

// FakeWindow records its calls in log, with each entry prefixed by the state's name "w".
struct WindowRig {
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<FakeWindowState> state = [] {
    auto s = std::make_shared<FakeWindowState>();
    s->name = "w";
    return s;
  }();
  FakeWindow window{state, log};
};

TEST(WindowChecks, SizesAndPositionsReachThePortFiniteAndWithinLimits) {
  WindowRig rig;
  // From the log: sizes are clamped to 1..32767 and positions to -32767..32767, fractions are
  // kept, and a call with NaN or infinity never reaches the port.
  rig.window.set_inner_size({0, -5});
  rig.window.set_inner_size({1e9, 300.5});
  rig.window.set_inner_size({NaN, 10});
  rig.window.set_inner_size({10, INF});
  rig.window.set_outer_position({-1e9, 1e9});
  rig.window.set_outer_position({-1280.25, 0});
  rig.window.set_outer_position({INF, 0});
  rig.window.set_outer_position({0, NaN});
  EXPECT_THAT(rig.log->entries(),
              ElementsAre("w.set_inner_size(1,1)", "w.set_inner_size(32767,300.5)",
                          "w.set_outer_position(-32767,32767)", "w.set_outer_position(-1280.25,0)"));
}

TEST(WindowChecks, OnlyWellFormedIconsReachThePort) {
  WindowRig rig;
  // A 2 x 2 image needs exactly 16 bytes; one byte short, one byte over, or zero width or height,
  // and the call is dropped.
  rig.window.set_icon(image(2, 2, 16));
  rig.window.set_icon(image(2, 2, 15));
  rig.window.set_icon(image(2, 2, 17));
  rig.window.set_icon(image(0, 0, 0));
  rig.window.set_icon(image(0, 4, 0));
  EXPECT_THAT(rig.log->entries(), ElementsAre("w.set_icon(2)"));
}

TEST(PlatformChecks, WindowAttributesArriveClampedWithoutABadIcon) {
  testing::FakePlatform platform;
  auto loop = std::move(platform.create_event_loop()).value();
  WindowAttributes attributes;
  // A NaN width replaces the whole size with {1, 1}, while min_inner_size is clamped to {1,
  // 32767}. The icon is one byte short, so the window is still created, without it.
  attributes.inner_size = {NaN, 5};
  attributes.min_inner_size = LogicalSize{-3, 1e6};
  attributes.icon = image(64, 64, 64 * 64 * 4 - 1);
  ASSERT_TRUE(platform.create_window(*loop, attributes).ok());
  const WindowAttributes& seen = platform.window("desktop")->attributes;
  EXPECT_EQ(seen.inner_size, (LogicalSize{1, 1}));
  EXPECT_EQ(seen.min_inner_size, (LogicalSize{1, 32767}));
  EXPECT_FALSE(seen.icon);
}

TEST(PlatformChecks, WebViewSettingsThatNoEngineCouldTakeFailBeforeThePort) {
  // In the second case, the explicit length 30 keeps the NUL and the four bytes after it inside
  // the URL.
  const struct {
    const char* name;
    std::string url;
    std::string init_script;
  } cases[] = {
      {"empty URL", "", "x"},
      {"NUL in the URL", std::string("http://127.0.0.1:5115/app\0evil", 30), "x"},
      {"NUL in the start-up script", "http://127.0.0.1:5115/app", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    auto loop = std::move(platform.create_event_loop()).value();
    auto window = std::move(platform.create_window(*loop, WindowAttributes{})).value();
    WebViewSettings settings;
    settings.url = c.url;
    settings.init_script = c.init_script;
    // Each case must fail with an error text, and no create_web_view call may appear in the
    // platform log.
    auto view = platform.create_web_view(*window, settings);
    EXPECT_FALSE(view.ok());
    EXPECT_FALSE(view.error().text.empty());
    EXPECT_THAT(platform.log->starting_with("platform.create_web_view"), IsEmpty());
  }
}

TEST(TrayChecks, OnlyWellFormedImagesReachTheKitAndTheIcon) {
  auto log = std::make_shared<CallLog>();
  testing::FakeTrayKit kit(log);
  // A bad image fails creation before the kit logs anything; set_image returns false for bad
  // images and logs only the good one.
  EXPECT_FALSE(kit.create_tray_icon("tip", image(32, 32, 10)).ok());
  EXPECT_THAT(log->entries(), IsEmpty());
  auto icon = std::move(kit.create_tray_icon("tip", image(32, 32, 32 * 32 * 4))).value();
  EXPECT_FALSE(icon->set_image(image(32, 0, 0)));
  EXPECT_FALSE(icon->set_image(image(16, 16, 16 * 16 * 4 + 1)));
  EXPECT_TRUE(icon->set_image(image(16, 16, 16 * 16 * 4)));
  EXPECT_THAT(log->entries(), ElementsAre("tray.create_tray_icon(tip,32)", "tray.set_image(16)"));
}

TEST(UrlOpenerChecks, EmptyUrlsAndUrlsWithANulNeverReachTheHandler) {
  testing::RecordingUrlOpener opener;
  EXPECT_FALSE(opener.open_url(""));
  // The explicit length keeps the NUL inside the string rather than ending the literal there.
  EXPECT_FALSE(opener.open_url(std::string("https://example.com/\0.evil", 25)));
  // A space is not refused: only an empty URL or one with a NUL is kept from the handler.
  EXPECT_TRUE(opener.open_url("https://example.com/a b"));
  EXPECT_THAT(opener.urls, ElementsAre("https://example.com/a b"));
}

}  // namespace
}  // namespace qirano
