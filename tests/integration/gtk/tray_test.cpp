// The AppIndicator tray: its icon as PNG files in the user's runtime directory, one fresh name per image.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "display_harness.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

namespace fs = std::filesystem;

// Walks all of XDG_RUNTIME_DIR recursively and collects every .png file, so any icon file left
// behind or kept in an unexpected place shows up in the count.
std::vector<fs::path> icon_files() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(std::getenv("XDG_RUNTIME_DIR"))) {
    if (entry.path().extension() == ".png") found.push_back(entry.path());
  }
  return found;
}

// Square RGBA image made of size × size pixels, each of them {red, 0, 0, 255}. For example, 32
// gives 1024 pixels, which is 4096 bytes.
RgbaImage solid(std::uint32_t size, std::uint8_t red) {
  RgbaImage image{size, size, {}};
  for (std::uint32_t i = 0; i < size * size; ++i) image.pixels.insert(image.pixels.end(), {red, 0, 0, 255});
  return image;
}

// Byte 0 is the red channel of the first pixel. It returns 0 when the file cannot be loaded, which
// neither of the reds 10 and 20 used by the test matches.
std::uint8_t first_red(const fs::path& png) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  if (!pixbuf) return 0;
  const std::uint8_t red = gdk_pixbuf_get_pixels(pixbuf)[0];
  g_object_unref(pixbuf);
  return red;
}

TEST(AppIndicatorTray, EveryImageIsAFreshPngInTheRuntimeDirectoryAndNothingIsLeftBehind) {
  ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  auto platform = make_native_platform();
  TrayKit& tray = platform->tray();
  // The two labels differ, and so must the ids that are handed back for them.
  const std::string open = tray.create_menu_item("فتح QIRANO AI OS");
  const std::string quit = tray.create_menu_item("إغلاق QIRANO AI OS");
  EXPECT_NE(open, quit);
  EXPECT_TRUE(tray.append_menu_item(open));
  EXPECT_TRUE(tray.append_menu_item(quit));
  EXPECT_FALSE(tray.append_menu_item("no such item"));

  auto icon = tray.create_tray_icon("QIRANO AI OS", solid(32, 10));
  ASSERT_TRUE(icon.ok()) << icon.error();
  auto files = icon_files();
  ASSERT_EQ(files.size(), 1u);
  const fs::path first = files[0];
  EXPECT_EQ(first_red(first), 10);

  ASSERT_TRUE(icon.value()->set_image(solid(32, 20)));
  files = icon_files();
  ASSERT_EQ(files.size(), 1u) << "the previous image is removed";
  EXPECT_NE(files[0], first) << "tray hosts cache by name: a new image needs a new name";
  EXPECT_EQ(first_red(files[0]), 20);

  // Only 7 bytes where 32 × 32 × 4 = 4096 are needed, so set_image refuses it.
  EXPECT_FALSE(icon.value()->set_image(RgbaImage{32, 32, std::vector<std::uint8_t>(7, 0)}));
  EXPECT_EQ(icon_files(), files) << "a bad image leaves the icon as it was";

  const fs::path directory = files[0].parent_path();
  // Destroying the icon must remove its last PNG file and the folder that held it.
  icon.value().reset();
  EXPECT_TRUE(icon_files().empty());
  EXPECT_FALSE(fs::exists(directory));
}

TEST(AppIndicatorTray, ABadImageMakesNoIcon) {
  auto platform = make_native_platform();
  // An empty pixel vector for a 32 × 32 image is refused, and no file is written.
  EXPECT_FALSE(platform->tray().create_tray_icon("QIRANO AI OS", RgbaImage{32, 32, {}}).ok());
  EXPECT_TRUE(icon_files().empty());
}

}  // namespace
}  // namespace qirano::gtk::testing
