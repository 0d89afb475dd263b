/*
 * Checks the built-in window (64 px) and tray (32 px) images and the icon files in the assets
 * directory. The parameterised DefaultIcon tests read each RgbaImage through at(), which indexes
 * row-major, four-byte RGBA pixels, and compare pixels against the Landmarks rows for face, eye
 * and size ranges; dark() and light() sort opaque pixels by channel thresholds. The remaining
 * tests read raw files under QIRANO_ASSETS_DIR. They check that the compiled-in pixels equal the
 * committed .rgba assets, that the .ico directory lists seven PNG images, and that the desktop PNG
 * has the right header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "ui/default_icons.h"

namespace qirano {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
};

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // The byte offset is (y * width + x) * 4, with y widened before the multiply. For example, (3,
  // 1) in a 64-wide image gives (64 + 3) * 4 = 268. at() on the vector throws for a point outside
  // the image.
  const auto* p = &image.pixels.at((static_cast<std::size_t>(y) * image.width + x) * 4);
  return {p[0], p[1], p[2], p[3]};
}

// dark means opaque with every channel below 0x30; light means opaque with every channel at or
// above 0xD8. A partly transparent pixel is neither.
bool dark(Pixel p) { return p.a == 255 && std::max({p.r, p.g, p.b}) < 0x30; }
bool light(Pixel p) { return p.a == 255 && std::min({p.r, p.g, p.b}) >= 0xD8; }

std::string describe(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const Pixel p = at(image, x, y);
  return "(" + std::to_string(x) + "," + std::to_string(y) + ") = " + std::to_string(p.r) + "," +
         std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Where the artwork's parts sit in each default image (inclusive pixel ranges).
struct Landmarks {
  const char* name;
  const RgbaImage& (*image)();
  std::uint32_t size;
  std::uint32_t face_x0, face_x1, face_y0, face_y1;
  std::array<std::array<std::uint32_t, 2>, 2> eye_columns;  // first and last column of each eye
  std::uint32_t eye_y0, eye_y1;
};

// Window: face x 8..55 and y 7..56, eyes in columns 23..26 and 37..40, rows 26..34. Tray: eyes one
// column wide, at 12 and 19, rows 14..16.
const Landmarks kImages[] = {
    {"window", default_window_image, 64, 8, 55, 7, 56, {{{23, 26}, {37, 40}}}, 26, 34},
    {"tray", default_tray_image, 32, 4, 27, 3, 28, {{{12, 12}, {19, 19}}}, 14, 16},
};

// Found by argument-dependent lookup, so failure messages name the image rather than dumping the
// struct's bytes.
void PrintTo(const Landmarks& landmarks, std::ostream* out) { *out << landmarks.name; }

class DefaultIcon : public testing::TestWithParam<Landmarks> {};

INSTANTIATE_TEST_SUITE_P(Images, DefaultIcon, testing::ValuesIn(kImages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(DefaultIcon, IsSquareWithExactlyFourBytesPerPixel) {
  const auto& p = GetParam();
  EXPECT_EQ(p.image().width, p.size);
  EXPECT_EQ(p.image().height, p.size);
  // Widening to size_t first keeps 64 * 64 * 4 = 16384 from being computed in 32 bits.
  EXPECT_EQ(p.image().pixels.size(), std::size_t{p.size} * p.size * 4);
}

TEST_P(DefaultIcon, TileIsDarkToItsEdgesWithTransparentAntiAliasedCorners) {
  const auto& p = GetParam();
  const RgbaImage& image = p.image();
  const std::uint32_t last = p.size - 1, mid = p.size / 2;
  // The four corners must be fully transparent, and the midpoint of each edge must be opaque dark
  // tile.
  for (auto [x, y] : {std::array{0u, 0u}, {last, 0u}, {0u, last}, {last, last}}) {
    EXPECT_EQ(at(image, x, y).a, 0) << describe(image, x, y);
  }
  for (auto [x, y] : {std::array{mid, 0u}, {mid, last}, {0u, mid}, {last, mid}}) {
    EXPECT_TRUE(dark(at(image, x, y))) << describe(image, x, y);
  }
  // The rounding blends into the background instead of stepping from transparent to opaque.
  int partial = 0;
  // Counts pixels in the left half of the top row whose alpha is strictly between 0 and 255.
  for (std::uint32_t x = 0; x < mid; ++x) partial += at(image, x, 0).a > 0 && at(image, x, 0).a < 255;
  EXPECT_GT(partial, 0);
  // Left and right, top and bottom outlines are mirror images.
  for (std::uint32_t y = 0; y < p.size; ++y) {
    for (std::uint32_t x = 0; x < p.size; ++x) {
      // ASSERT stops at the first pixel that breaks the mirror, rather than reporting thousands of
      // them.
      ASSERT_EQ(at(image, x, y).a, at(image, last - x, y).a) << describe(image, x, y);
      ASSERT_EQ(at(image, x, y).a, at(image, x, last - y).a) << describe(image, x, y);
    }
  }
}

TEST_P(DefaultIcon, FaceIsLightOverItsSpanWithTheTileAroundIt) {
  const auto& p = GetParam();
  const RgbaImage& image = p.image();
  const std::uint32_t mid = p.size / 2;
  // A row below the eyes is face from edge to edge; the row through the eyes is face around them.
  for (std::uint32_t y : {p.size * 5 / 8, p.eye_y0}) {
    for (std::uint32_t x = p.face_x0; x <= p.face_x1; ++x) {
      const bool in_eye = y >= p.eye_y0 && y <= p.eye_y1 &&
                          std::ranges::any_of(p.eye_columns, [x](auto c) { return x >= c[0] && x <= c[1]; });
      if (!in_eye) {
        EXPECT_TRUE(light(at(image, x, y))) << describe(image, x, y);
      }
    }
  }
  for (std::uint32_t y = p.face_y0; y <= p.face_y1; ++y) EXPECT_TRUE(light(at(image, mid, y))) << describe(image, mid, y);
  // The pixels just outside the face bounds, on the middle row and middle column, must be dark
  // tile, for example x = 7 and x = 56 for the window.
  for (auto [x, y] : {std::array{p.face_x0 - 1, mid}, {p.face_x1 + 1, mid}, {mid, p.face_y0 - 1}, {mid, p.face_y1 + 1}}) {
    EXPECT_TRUE(dark(at(image, x, y))) << describe(image, x, y);
  }
  // Lightest at the top left, cooler towards the bottom right.
  const Pixel top_left = at(image, p.size / 4, p.size / 4);
  // Window samples: (16, 16) against (47, 47); tray samples: (8, 8) against (23, 23).
  const Pixel bottom_right = at(image, p.size * 3 / 4 - 1, p.size * 3 / 4 - 1);
  EXPECT_GT(top_left.r, bottom_right.r);
  EXPECT_GT(top_left.g, bottom_right.g);
  EXPECT_GT(bottom_right.b, bottom_right.r);
}

TEST_P(DefaultIcon, EyesAreDarkPillsAtTheirColumnsAndRows) {
  const auto& p = GetParam();
  const RgbaImage& image = p.image();
  for (auto [x0, x1] : p.eye_columns) {
    const std::uint32_t middle_row = (p.eye_y0 + p.eye_y1) / 2;
    // Rounds up for eyes an even number of columns wide: 23..26 gives 25, and a one-column tray
    // eye at 12 gives 12. The middle row is 30 for the window and 15 for the tray.
    const std::uint32_t middle_column = (x0 + x1 + 1) / 2;
    for (std::uint32_t x = x0; x <= x1; ++x) EXPECT_TRUE(dark(at(image, x, middle_row))) << describe(image, x, middle_row);
    for (std::uint32_t y = p.eye_y0; y <= p.eye_y1; ++y) {
      EXPECT_TRUE(dark(at(image, middle_column, y))) << describe(image, middle_column, y);
    }
    // The pixels just beyond each eye on all four sides must be face, so each eye is an island of
    // dark inside light.
    EXPECT_TRUE(light(at(image, x0 - 1, middle_row))) << describe(image, x0 - 1, middle_row);
    EXPECT_TRUE(light(at(image, x1 + 1, middle_row))) << describe(image, x1 + 1, middle_row);
    EXPECT_TRUE(light(at(image, middle_column, p.eye_y0 - 1))) << describe(image, middle_column, p.eye_y0 - 1);
    EXPECT_TRUE(light(at(image, middle_column, p.eye_y1 + 1))) << describe(image, middle_column, p.eye_y1 + 1);
  }
  // A little above the centre.
  EXPECT_LT(p.eye_y0 + p.eye_y1, p.size - 1);
}

std::vector<std::uint8_t> read_asset(const std::string& name) {
  std::ifstream in(std::string(QIRANO_ASSETS_DIR) + "/" + name, std::ios::binary);
  // A missing file yields an empty vector, which then fails the comparisons rather than throwing.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DefaultIcons, CompiledInPixelsAreTheCommittedAssets) {
  EXPECT_EQ(default_window_image().pixels, read_asset("default_window_64.rgba"));
  EXPECT_EQ(default_tray_image().pixels, read_asset("default_tray_32.rgba"));
}

std::uint32_t little_endian(const std::vector<std::uint8_t>& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Reads from the highest byte down, shifting each one in; bytes 0x10 0x00 give 16.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d.at(at + static_cast<std::size_t>(i));
  return v;
}

std::uint32_t big_endian(const std::vector<std::uint8_t>& d, std::size_t at) {
  // PNG stores its header integers big-endian.
  return std::uint32_t{d.at(at)} << 24 | std::uint32_t{d.at(at + 1)} << 16 | std::uint32_t{d.at(at + 2)} << 8 | d.at(at + 3);
}

// Checks that `d` holds, at `at`, an 8-bit RGBA PNG of size x size pixels.
void expect_rgba_png(const std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t size) {
  SCOPED_TRACE("PNG of " + std::to_string(size) + " pixels at " + std::to_string(at));
  // The 8-byte PNG signature, then the first chunk's length (13) and its type, IHDR. Width is at
  // +16, height at +20, bit depth at +24 and colour type at +25, hence the 26-byte minimum.
  const std::array<std::uint8_t, 16> start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  ASSERT_GE(d.size(), at + 26);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), d.begin() + static_cast<std::ptrdiff_t>(at)));
  EXPECT_EQ(big_endian(d, at + 16), size);
  EXPECT_EQ(big_endian(d, at + 20), size);
  EXPECT_EQ(d[at + 24], 8);  // bits per channel
  EXPECT_EQ(d[at + 25], 6);  // RGBA
}

TEST(ExecutableIcon, ListsSevenPngImagesFromSmallestToLargest) {
  const auto ico = read_asset("qirano-ai-os.ico");
  ASSERT_GE(ico.size(), 6u);
  // ICO header: a reserved zero, a type word and an image count, 6 bytes in all, followed by one
  // 16-byte directory entry per image.
  EXPECT_EQ(little_endian(ico, 0, 2), 0u);
  EXPECT_EQ(little_endian(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(little_endian(ico, 4, 2), 7u);
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (std::size_t i = 0; i < 7; ++i) {
    const std::size_t entry = 6 + 16 * i;
    SCOPED_TRACE("entry " + std::to_string(i));
    // The width and height bytes hold 256 as 0, hence % 256.
    EXPECT_EQ(ico.at(entry), sizes[i] % 256);  // 256 is written as 0
    EXPECT_EQ(ico.at(entry + 1), sizes[i] % 256);
    EXPECT_EQ(little_endian(ico, entry + 4, 2), 1u);   // planes
    EXPECT_EQ(little_endian(ico, entry + 6, 2), 32u);  // bits per pixel
    const std::uint32_t length = little_endian(ico, entry + 8, 4);
    const std::uint32_t offset = little_endian(ico, entry + 12, 4);
    // The sum is taken in 64 bits so that a huge offset cannot wrap and pass the check.
    EXPECT_LE(std::uint64_t{offset} + length, ico.size());
    expect_rgba_png(ico, offset, sizes[i]);
  }
}

TEST(DesktopEntryIcon, IsA256PixelRgbaPng) { expect_rgba_png(read_asset("qirano-ai-os.png"), 0, 256); }

}  // namespace
}  // namespace qirano
