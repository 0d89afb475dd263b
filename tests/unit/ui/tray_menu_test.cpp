// The tray menu's items and icon, and the menu thread's forwarding of activations.
#include "ui/tray_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes/fake_event_loop.h"
#include "support/fakes/fake_tray.h"

namespace qirano {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeEventSink;
using testing::FakeTrayKit;

// The labels as bytes, so an editor's normalisation cannot hide a change.
const char* const OPEN = "\xD9\x81\xD8\xAA\xD8\xAD QIRANO AI OS";
// Together with OPEN, these must equal the labels the kit receives, in item order, byte for byte.
const char* const ISLAND =
    "\xD8\xA5\xD8\xB8\xD9\x87\xD8\xA7\xD8\xB1 / \xD8\xA5\xD8\xAE\xD9\x81\xD8\xA7\xD8\xA1 "
    "\xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD8\xA6\xD9\x85\xD8\xA9";
const char* const TUNNEL =
    "\xD8\xAA\xD8\xB4\xD8\xBA\xD9\x8A\xD9\x84 \xD9\x86\xD9\x81\xD9\x82 Cloudflare "
    "\xD9\x84\xD9\x84\xD8\xAC\xD9\x88\xD8\xA7\xD9\x84";
const char* const CLOSE = "\xD8\xA5\xD8\xBA\xD9\x84\xD8\xA7\xD9\x82 QIRANO AI OS";

// The fake kit hands out ids item-1 to item-4 in creation order. The tray keeps those ids, and the
// last log entry shows the icon is made after every menu call.
TEST(BuildTray, FourItemsInOrderThenTheIconWithItsTooltip) {
  auto log = std::make_shared<CallLog>();
  FakeTrayKit kit(log);
  auto tray = build_tray(kit);
  ASSERT_TRUE(tray);
  EXPECT_THAT(kit.labels, ElementsAre(OPEN, ISLAND, TUNNEL, CLOSE));
  EXPECT_THAT(kit.appended, ElementsAre("item-1", "item-2", "item-3", "item-4"));
  EXPECT_THAT(tray.value().item_ids, ElementsAre("item-1", "item-2", "item-3", "item-4"));
  ASSERT_TRUE(tray.value().icon);
  ASSERT_TRUE(kit.icon);
  EXPECT_EQ(kit.icon->tooltip, "QIRANO AI OS");
  EXPECT_EQ(kit.icon->image.width, 32u);
  EXPECT_EQ(kit.icon->image.height, 32u);
  EXPECT_EQ(log->entries().back(), "tray.create_tray_icon(QIRANO AI OS,32)") << "icon made after the menu";
}

// A failed icon and failed appends still give a usable tray: the icon is left empty and the ids
// are kept for event forwarding.
TEST(BuildTray, KitFailuresAreDroppedAndTheIdsKept) {
  auto log = std::make_shared<CallLog>();
  FakeTrayKit kit(log);
  kit.fail_icon = true;
  kit.append_succeeds = false;
  auto tray = build_tray(kit);
  ASSERT_TRUE(tray);
  EXPECT_FALSE(tray.value().icon);
  EXPECT_THAT(tray.value().item_ids, ElementsAre("item-1", "item-2", "item-3", "item-4"));
}

// A valid image is 32x32 with 4 bytes per pixel. These rows are the wrong size, one byte short,
// and not square. The empty log shows validation happens before any kit call.
TEST(BuildTray, ABadBuiltInImageIsReportedBeforeAnythingIsMade) {
  const RgbaImage bad[] = {
      {16, 16, std::vector<std::uint8_t>(16 * 16 * 4)},
      {32, 32, std::vector<std::uint8_t>(32 * 32 * 4 - 1)},
      {32, 16, std::vector<std::uint8_t>(32 * 16 * 4)},
  };
  for (const auto& image : bad) {
    auto log = std::make_shared<CallLog>();
    FakeTrayKit kit(log);
    auto tray = build_tray(kit, image);
    EXPECT_FALSE(tray);
    EXPECT_FALSE(tray.error().text.empty());
    EXPECT_TRUE(log->entries().empty());
  }
}

// Only exact ids post anything. Case, trailing spaces, an empty id and unknown ids are skipped.
// item-1 maps to ShowDesktop, item-2 to ToggleIsland, item-3 to StartTunnel and item-4 to Quit.
// Posting Quit does not stop forwarding; the later ids still post in queue order.
TEST(ForwardMenuEvents, ExactIdsPostTheirEventsAndOthersNothing) {
  auto log = std::make_shared<CallLog>();
  auto sink = std::make_shared<FakeEventSink>(log);
  BlockingQueue<std::string> activations;
  for (const char* id : {"item-2", "item-9", "ITEM-1", "", "item-1 ", "item-4", "item-3", "item-1"})
    activations.push(id);
  // Closing lets forward_menu_events return once the queue is drained; otherwise the call would
  // block the test.
  activations.close();
  forward_menu_events(activations, {"item-1", "item-2", "item-3", "item-4"}, LoopProxy(sink));
  EXPECT_THAT(log->entries(), ElementsAre("post ToggleIsland", "post Quit", "post StartTunnel", "post ShowDesktop"));
}

TEST(ForwardMenuEvents, PostsAfterTheLoopEndedAreDropped) {
  auto log = std::make_shared<CallLog>();
  auto sink = std::make_shared<FakeEventSink>(log);
  // Ending the sink first makes every post fail, as after the event loop has finished.
  sink->end();
  BlockingQueue<std::string> activations;
  activations.push("item-4");
  activations.push("item-1");
  activations.close();
  forward_menu_events(activations, {"item-1", "item-2", "item-3", "item-4"}, LoopProxy(sink));
  // Each failed post is logged and forwarding goes on to the next id rather than stopping.
  EXPECT_THAT(log->entries(), ElementsAre("post-failed Quit", "post-failed ShowDesktop"));
  // A zero timeout checks nothing was queued without waiting.
  EXPECT_FALSE(sink->take(std::chrono::milliseconds(0)).has_value());
}

}  // namespace
}  // namespace qirano
