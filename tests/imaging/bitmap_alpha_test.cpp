/*
 * Tests Bitmap::FlattenAlpha on single pixels and small bitmaps. Where it blends, each colour byte
 * moves from the background toward the pixel by alpha / 256, rounded down. In every case the alpha
 * channel is gone afterwards, and where there is nothing to blend the pixel bytes must stay as
 * they were.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap.h"

namespace pictavo {
namespace {

// One pf24RGB pixel (b, g, r) with the given alpha.
void MakePixel(Bitmap& b, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
  ASSERT_TRUE(b.Allocate(1, 1, PixelFormat::pf24RGB));
  b.Row(0)[0] = blue;
  b.Row(0)[1] = green;
  b.Row(0)[2] = red;
  b.AlphaChannel().Row(0)[0] = alpha;
}

TEST(BitmapFlattenAlpha, BlendsWithTheShiftArithmetic) {
  struct Case {
    uint8_t value;
    uint8_t alpha;
    uint32_t background;  // 0x00BBGGRR, the same component in all channels here
    uint8_t expected;
  };
  // The cases fit background + floor((value - background) * alpha / 256). For example, 0 at alpha
  // 128 on 255 gives 255 + floor(-127.5) = 127, and 0 at alpha 255 on 255 reaches 0 only because
  // -255 * 255 / 256 = -254.004 floors to -255.
  const Case cases[] = {
      {0, 0, 0xFFFFFF, 255},     {0, 128, 0xFFFFFF, 127}, {0, 255, 0xFFFFFF, 0},
      {200, 255, 0xFFFFFF, 200}, {1, 255, 0xFFFFFF, 1},   {255, 128, 0x000000, 127},
      {200, 64, 0x646464, 125},  // 100 + floor(100 * 64 / 256)
      {10, 100, 0xC8C8C8, 125},  // 200 + floor(-190 * 100 / 256) = 200 - 75
      {255, 1, 0x000000, 0},     {0, 1, 0xFFFFFF, 254},
  };
  for (const Case& c : cases) {
    Bitmap b;
    MakePixel(b, c.value, c.value, c.value, c.alpha);
    b.FlattenAlpha(true, c.background);
    EXPECT_FALSE(b.HasAlpha());
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(b.Row(0)[ch], c.expected)
          << "value " << int(c.value) << " alpha " << int(c.alpha) << " channel " << ch;
    }
  }
}

TEST(BitmapFlattenAlpha, BackgroundComponentsGoToTheirChannels) {
  Bitmap b;
  MakePixel(b, 0, 0, 0, 0);
  b.FlattenAlpha(true, 0x00030201);  // red 1, green 2, blue 3
  EXPECT_EQ(b.Row(0)[0], 3);
  EXPECT_EQ(b.Row(0)[1], 2);
  EXPECT_EQ(b.Row(0)[2], 1);
}

TEST(BitmapFlattenAlpha, CasesWithoutBlending) {
  struct Case {
    const char* what;
    PixelFormat format;
    bool merge;
    bool withAlpha;
  };
  const Case cases[] = {
      {"no alpha channel", PixelFormat::pf24RGB, true, false},
      {"merge not set", PixelFormat::pf24RGB, false, true},
      {"bilevel", PixelFormat::pf1g, true, true},
      {"grey", PixelFormat::pf8g, true, true},
  };
  for (const Case& c : cases) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(9, 2, c.format));
    for (int y = 0; y < 2; ++y) std::memset(b.Row(y), 0x35, b.RowLength());
    // An alpha of 0 everywhere would turn every byte into the white background if blending
    // happened, so an unchanged 0x35 shows none did.
    if (c.withAlpha) {
      Bitmap& alpha = b.AlphaChannel();
      for (int y = 0; y < 2; ++y) std::memset(alpha.Row(y), 0, alpha.RowLength());
    }
    b.FlattenAlpha(c.merge, 0xFFFFFF);
    EXPECT_FALSE(b.HasAlpha()) << c.what;
    for (int y = 0; y < 2; ++y) {
      // Only the bytes that hold the nine pixels are compared, rounded up to whole bytes: for a
      // bilevel row (9 + 7) / 8 = 2; row padding is not checked.
      for (size_t i = 0; i < (9 * static_cast<size_t>(b.BitsPerPixel()) + 7) / 8; ++i) {
        ASSERT_EQ(b.Row(y)[i], 0x35) << c.what;
      }
    }
  }
}

// Flattening with no pixels, once plainly and once after an alpha channel was made on the empty
// bitmap, must leave it empty and without alpha.
TEST(BitmapFlattenAlpha, EmptyBitmapIsHarmless) {
  Bitmap b;
  b.FlattenAlpha(true, 0xFFFFFF);
  EXPECT_TRUE(b.IsEmpty());
  b.AlphaChannel();  // an empty channel on an empty bitmap
  b.FlattenAlpha(true, 0xFFFFFF);
  EXPECT_FALSE(b.HasAlpha());
}

}  // namespace
}  // namespace pictavo
