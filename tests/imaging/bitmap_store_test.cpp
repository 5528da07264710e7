/*
 * Checks Bitmap storage: rows padded to four bytes, a failed allocation leaving the bitmap empty,
 * Assign copying pixels and alpha, assigning from an empty bitmap, and converting bilevel data to
 * 24-bit colour.
 */
#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace pictavo {
namespace {

TEST(BitmapStore, RowsArePaddedToFourBytes) {
  struct Case {
    int width;
    PixelFormat format;
    size_t rowLength;
  };
  // 33 bilevel pixels need 5 bytes, padded to 8; 5 grey bytes pad to 8; 3 colour pixels take 9
  // bytes, padded to 12.
  const Case cases[] = {{1, PixelFormat::pf1g, 4},    {33, PixelFormat::pf1g, 8},
                        {3, PixelFormat::pf8g, 4},    {5, PixelFormat::pf8g, 8},
                        {1, PixelFormat::pf24RGB, 4}, {3, PixelFormat::pf24RGB, 12}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(c.width, 2, c.format));
    EXPECT_EQ(bitmap.RowLength(), c.rowLength) << c.width;
    // Rows lie at a stride of exactly RowLength bytes.
    EXPECT_EQ(bitmap.Row(1) - bitmap.Row(0), static_cast<std::ptrdiff_t>(c.rowLength));
  }
}

TEST(BitmapStore, AStoreThatCannotBeMadeLeavesTheBitmapEmpty) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(10, 10, PixelFormat::pf24RGB));
  // 100000 x 100000 x 3 bytes cannot be allocated. The failure must also drop the earlier 10 x 10
  // store, so both sizes read 0.
  EXPECT_FALSE(bitmap.Allocate(100000, 100000, PixelFormat::pf24RGB));
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

TEST(BitmapStore, AssignCopiesPixelsAndAlpha) {
  Bitmap source;
  ASSERT_TRUE(source.Allocate(2, 1, PixelFormat::pf24RGB));
  uint8_t* row = source.Row(0);
  for (int i = 0; i < 6; ++i) row[i] = static_cast<uint8_t>(10 * i);
  source.AlphaChannel().Row(0)[1] = 7;

  Bitmap copy;
  copy.Assign(source);
  ASSERT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.Row(0)[5], 50);
  ASSERT_TRUE(copy.HasAlpha());
  // Pixel 0 of the alpha channel was never written, yet reads 255, so AlphaChannel starts fully
  // opaque and Assign keeps that.
  EXPECT_EQ(copy.AlphaChannelIfAny()->Row(0)[0], 255);
  EXPECT_EQ(copy.AlphaChannelIfAny()->Row(0)[1], 7);
  EXPECT_TRUE(copy.AlphaChannelIfAny()->IsAlphaChannel());
}

TEST(BitmapStore, AssigningAnEmptyBitmapLeavesNoFormatBehind) {
  Bitmap empty;
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(3, 3, PixelFormat::pf24RGB));
  bitmap.AlphaChannel();
  bitmap.Assign(empty);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::None);
  EXPECT_FALSE(bitmap.HasAlpha());
}

TEST(BitmapStore, BilevelToColourMapsBlackAndWhite) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(9, 1, PixelFormat::pf1g));
  // Bit 7 of a byte is the leftmost pixel, and a set bit is white; 0x80 in byte 1 is pixel 8, the
  // ninth pixel.
  bitmap.Row(0)[0] = 0x80;  // first pixel white, rest black
  bitmap.Row(0)[1] = 0x80;  // ninth pixel white
  ASSERT_TRUE(bitmap.SetPixelFormat(PixelFormat::pf24RGB));
  const uint8_t* row = bitmap.Row(0);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[3], 0);
  // The ninth pixel starts at byte 8 * 3 = 24; all three of its bytes must be 255.
  EXPECT_EQ(row[24], 255);
  EXPECT_EQ(row[26], 255);
}

}  // namespace
}  // namespace pictavo
