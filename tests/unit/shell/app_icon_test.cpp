// Icon changes: the backend's images for the windows (with the default as fallback) and for the tray.
#include "shell/app_icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fakes/fake_shell.h"
#include "ui/default_icons.h"

namespace qirano {
namespace {

using ::testing::ElementsAre;
using testing::FakeShell;

// Builds a pixel body of n bytes, each set to value. A 64×64 RGBA image needs 64 * 64 * 4 = 16384
// bytes and a 32×32 one needs 4096, and every case below is measured against those lengths.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

// The window image (64) is fetched and set on both windows before the tray image (32) is fetched,
// and both windows receive the same served bytes.
TEST(ChangeAppIcon, WindowsFirstThenTheTray) {
  FakeShell f;
  f.backend.icons[64] = bytes(64 * 64 * 4, 1);
  f.backend.icons[32] = bytes(32 * 32 * 4, 2);
  change_app_icon(f.shell, f.backend);
  EXPECT_THAT(f.log->entries(),
              ElementsAre("backend.fetch_app_icon_rgba(64)", "desktop.set_icon(64)", "island.set_icon(64)",
                          "backend.fetch_app_icon_rgba(32)", "tray.set_image(32)"));
  EXPECT_EQ(f.desktop->icon->pixels, bytes(64 * 64 * 4, 1));
  EXPECT_EQ(f.island->icon->pixels, bytes(64 * 64 * 4, 1));
  EXPECT_EQ(f.tray->image.pixels, bytes(32 * 32 * 4, 2));
}

// Only an exact length is accepted. A 64 body of 16383 or 16385 bytes gives both windows the
// default image, and the tray keeps its starting image (7 in every byte) unless the 32 body is
// exactly 4096 bytes.
TEST(ChangeAppIcon, BadOrMissingImagesFallBackForWindowsAndKeepTheTray) {
  const std::vector<std::uint8_t> tray_before = bytes(32 * 32 * 4, 7);
  const struct {
    const char* name;
    std::optional<std::vector<std::uint8_t>> icon64;
    std::optional<std::vector<std::uint8_t>> icon32;
    bool windows_get_backend_image;
    bool tray_changes;
  } cases[] = {
      {"backend down", std::nullopt, std::nullopt, false, false},
      {"64 served, 32 not", bytes(16384, 1), std::nullopt, true, false},
      {"64 body one byte short", bytes(16383, 1), bytes(4096, 2), false, true},
      {"64 body one byte long", bytes(16385, 1), bytes(4096, 2), false, true},
      {"32 body of the wrong length", bytes(16384, 1), bytes(4097, 2), true, false},
      {"empty bodies", bytes(0, 0), bytes(0, 0), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell f;
    if (c.icon64) f.backend.icons[64] = *c.icon64;
    if (c.icon32) f.backend.icons[32] = *c.icon32;
    change_app_icon(f.shell, f.backend);
    const RgbaImage& expected_window =
        c.windows_get_backend_image ? RgbaImage{64, 64, *c.icon64} : default_window_image();
    EXPECT_EQ(f.desktop->icon, expected_window);
    EXPECT_EQ(f.island->icon, expected_window);
    EXPECT_EQ(f.tray->image.pixels, c.tray_changes ? *c.icon32 : tray_before);
    // The 32 image is fetched in every case, even when the 64 image failed, so one bad image does
    // not stop the other.
    EXPECT_EQ(f.log->contains("backend.fetch_app_icon_rgba(32)"), true);
  }
}

// Without a tray the 32 image is not requested, even though the backend would serve it; with no 64
// image served, the desktop falls back to the default.
TEST(ChangeAppIcon, WithoutATrayOnlyTheWindowImageIsFetched) {
  FakeShell f(/*with_tray=*/false);
  f.backend.icons[32] = bytes(4096, 2);
  change_app_icon(f.shell, f.backend);
  EXPECT_THAT(f.log->starting_with("backend."), ElementsAre("backend.fetch_app_icon_rgba(64)"));
  EXPECT_EQ(f.desktop->icon, default_window_image());
}

// When the tray refuses the image, its pixels keep their starting value and the refused set_image
// is the last call made.
TEST(ChangeAppIcon, ARefusedTrayImageChangesNothingElse) {
  FakeShell f;
  f.tray->set_image_succeeds = false;
  f.backend.icons[32] = bytes(4096, 2);
  change_app_icon(f.shell, f.backend);
  EXPECT_EQ(f.tray->image.pixels, bytes(32 * 32 * 4, 7));
  EXPECT_EQ(f.log->entries().back(), "tray.set_image(32)");
}

}  // namespace
}  // namespace qirano
