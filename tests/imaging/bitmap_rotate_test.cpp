/*
 * Tests Bitmap::Rotate on bilevel, 8-bit grey and 24-bit colour bitmaps. Quarter turns are checked
 * pixel by pixel, alpha included, against an independent position formula (SourceOf) read through
 * a format-aware accessor (Pixel). Other angles are checked for bounding-box size, background
 * corners, interior value, direction of turn, and agreement between the bilevel and grey routines.
 * Most cases copy the source with Assign and rotate the copy, so the untouched source stays the
 * reference. FillRandom uses fixed seeds, so every run sees the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"

namespace pictavo {
namespace {

// Fills each row byte by byte from a seeded mt19937, keeping the low 8 bits of each draw. The same
// seed always gives the same image.
void FillRandom(Bitmap& bitmap, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < bitmap.Height(); ++y) {
    // RowLength covers the whole stored row, so padding bytes past the last pixel also get random
    // values.
    for (size_t i = 0; i < bitmap.RowLength(); ++i) bitmap.Row(y)[i] = random() & 0xff;
  }
}

// Pixel (x, y) as an integer, whatever the format.
int Pixel(const Bitmap& b, int x, int y) {
  const uint8_t* row = b.Row(y);
  switch (b.GetPixelFormat()) {
    case PixelFormat::pf1g:
      // Bilevel rows hold eight pixels per byte, most significant bit first: x = 10 reads byte 1,
      // shifted right by 7 - 2 = 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelFormat::pf8g:
      return row[x];
    default:
      // The first stored byte lands in the low bits. With the blue-green-red storage used by these
      // tests, red ends up in the top byte (0xRRGGBB).
      return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
  }
}

// Expected source position of result (x, y) for a counter-clockwise turn.
void SourceOf(int quarters, int W, int H, int x, int y, int& sx, int& sy) {
  // One quarter swaps the sizes, so result (x, y) comes from (W-1-y, x). For a 3 x 2 source,
  // result (0, 0) comes from (2, 0).
  switch (quarters) {
    case 1:
      sx = W - 1 - y;
      sy = x;
      break;
    case 2:
      sx = W - 1 - x;
      sy = H - 1 - y;
      break;
    // Only three quarters reach here, since the cases use 1, 2 or 3; result (0, 0) comes from (0,
    // H-1).
    default:
      sx = y;
      sy = H - 1 - x;
      break;
  }
}

TEST(BitmapRotate, QuarterTurnsPermutePixelsExactly) {
  struct Case {
    double angle;
    int quarters;
  };
  // Negative angles and angles past 360 must reduce to the same quarter count. 90.0004 must still
  // be handled as an exact quarter turn, with no resampling.
  const Case angles[] = {{90, 1},  {-270, 1}, {450, 1}, {180, 2},    {-180, 2},
                         {540, 2}, {270, 3},  {-90, 3}, {90.0004, 1}};
  const PixelFormat formats[] = {PixelFormat::pf1g, PixelFormat::pf8g, PixelFormat::pf24RGB};
  // 13 x 5 crosses byte boundaries of bilevel rows in both orientations;
  // 70 x 67 crosses the tiles of the byte-wise turns.
  const std::pair<int, int> sizes[] = {{13, 5}, {70, 67}};
  // 13 x 5 gives a 5 x 13 result for odd quarters, so both orientations have a bilevel row length
  // that is not a whole number of bytes.
  for (const auto& [W, H] : sizes) {
    for (PixelFormat format : formats) {
      for (const Case& c : angles) {
        Bitmap source;
        ASSERT_TRUE(source.Allocate(W, H, format));
        FillRandom(source, 7);
        // The alpha channel gets a different seed from the colour data, so a turn that mixed up
        // the two planes would fail the alpha comparison.
        FillRandom(source.AlphaChannel(), 8);
        Bitmap turned;
        turned.Assign(source);
        // The background never shows on an exact quarter turn, because every result pixel is
        // compared with a source pixel.
        turned.Rotate(c.angle, 0xFFFFFF);

        // Odd quarter counts swap width and height, e.g. 70 x 67 becomes 67 x 70.
        const bool swap = c.quarters % 2 == 1;
        ASSERT_EQ(turned.Width(), swap ? H : W) << c.angle;
        ASSERT_EQ(turned.Height(), swap ? W : H) << c.angle;
        ASSERT_EQ(turned.GetPixelFormat(), format);
        ASSERT_TRUE(turned.HasAlpha());
        // The alpha channel is itself a Bitmap, so it is read with the same Pixel helper and the
        // same source mapping.
        const Bitmap& alpha = *turned.AlphaChannelIfAny();
        ASSERT_EQ(alpha.Width(), turned.Width());
        for (int y = 0; y < turned.Height(); ++y) {
          for (int x = 0; x < turned.Width(); ++x) {
            int sx, sy;
            SourceOf(c.quarters, W, H, x, y, sx, sy);
            ASSERT_EQ(Pixel(turned, x, y), Pixel(source, sx, sy))
                << "format " << int(format) << " angle " << c.angle << " at " << x << "," << y;
            ASSERT_EQ(Pixel(alpha, x, y), Pixel(*source.AlphaChannelIfAny(), sx, sy));
          }
        }
      }
    }
  }
}

// Numbers the 3 x 2 pixels 1..6 so the top-left value after each turn shows which source corner
// moved there.
TEST(BitmapRotate, ThreeByTwoCorners) {
  // Pixels numbered 1..6 row by row in the blue byte.
  Bitmap source;
  ASSERT_TRUE(source.Allocate(3, 2, PixelFormat::pf24RGB));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = source.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(1 + x + 3 * y);
      p[1] = p[2] = 0;
    }
  }
  struct Case {
    double angle;
    int width;
    int height;
    int topLeft;
  };
  // Traced through SourceOf: 90 takes (2, 0) = 3, 270 takes (0, 1) = 4, 180 takes (2, 1) = 6, with
  // sizes swapped for the odd turns.
  const Case cases[] = {{90, 2, 3, 3}, {270, 2, 3, 4}, {180, 3, 2, 6}};
  for (const Case& c : cases) {
    Bitmap b;
    b.Assign(source);
    b.Rotate(c.angle, 0xFFFFFF);
    EXPECT_EQ(b.Width(), c.width) << c.angle;
    EXPECT_EQ(b.Height(), c.height) << c.angle;
    // Row(0)[0] is the blue byte of the top-left pixel, where the number was stored.
    EXPECT_EQ(b.Row(0)[0], c.topLeft) << c.angle;
  }
}

TEST(BitmapRotate, ZeroAndFullTurnsChangeNothing) {
  // Whole turns and a tiny angle must keep the size and the bytes unchanged.
  for (double angle : {0.0, 360.0, -720.0, 0.0004}) {
    Bitmap source;
    ASSERT_TRUE(source.Allocate(5, 3, PixelFormat::pf24RGB));
    FillRandom(source, 3);
    Bitmap b;
    b.Assign(source);
    b.Rotate(angle, 0);
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 3);
    // Compares 15 bytes, the 5 pixels of 3 bytes, leaving out the one padding byte of the 16-byte
    // row.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(b.Row(y), source.Row(y), 15), 0) << angle;
  }
}

TEST(BitmapRotate, OtherAnglesGiveTheBoundingBoxAndBackground) {
  struct Case {
    PixelFormat format;
    uint32_t background;
    int corner;  // expected top-left pixel
  };
  // For 24-bit, background 0x0000FF comes out as 0xFF0000 under Pixel. For bilevel, 0xFFFFFF gives
  // bit 1, and 0xFFFF00, which has a zero component, gives 0.
  const Case cases[] = {
      {PixelFormat::pf24RGB, 0x0000FF, 0xFF0000},  // red, stored blue-green-red
      {PixelFormat::pf24RGB, 0xFFFFFF, 0xFFFFFF}, {PixelFormat::pf1g, 0xFFFFFF, 1},
      {PixelFormat::pf1g, 0xFFFF00, 0},  // one zero component: black
      {PixelFormat::pf8g, 0x000000, 0},
  };
  for (const Case& c : cases) {
    for (double angle : {30.0, -30.0, 120.0}) {
      Bitmap b;
      ASSERT_TRUE(b.Allocate(40, 20, c.format));
      // A uniform grey (or black) image so that the interior is predictable.
      for (int y = 0; y < 20; ++y)
        std::memset(b.Row(y), c.format == PixelFormat::pf1g ? 0 : 100, b.RowLength());
      // Called only to give the bitmap an alpha channel, which must be resized along with the
      // pixels.
      b.AlphaChannel();
      b.Rotate(angle, c.background);
      // 40 cos 30 + 20 sin 30 = 44.6; 40 sin 30 + 20 cos 30 = 37.3
      EXPECT_EQ(b.Width(), angle == 120.0 ? 38 : 45) << angle;
      EXPECT_EQ(b.Height(), angle == 120.0 ? 45 : 38) << angle;
      EXPECT_EQ(b.GetPixelFormat(), c.format);
      // For a turn that is not a quarter, the bounding-box corner lies outside the turned
      // rectangle, so it holds the background.
      EXPECT_EQ(Pixel(b, 0, 0), c.corner) << int(c.format) << " " << angle;
      // The centre lies inside the turned image, so it keeps the uniform fill: 100 per byte reads
      // 0x646464 in colour, and fill 0 reads bit 0 in bilevel.
      const int centre = Pixel(b, b.Width() / 2, b.Height() / 2);
      EXPECT_EQ(centre, c.format == PixelFormat::pf1g   ? 0
                        : c.format == PixelFormat::pf8g ? 100
                                                        : 0x646464);
      ASSERT_TRUE(b.HasAlpha());
      EXPECT_EQ(b.AlphaChannelIfAny()->Width(), b.Width());
      EXPECT_EQ(b.AlphaChannelIfAny()->Height(), b.Height());
    }
  }
}

// The interpolating shears and the bilevel inverse mapping are separate
// routines; on a blocky pattern they must agree away from block edges.
TEST(BitmapRotate, ShearsAndInverseMappingAgree) {
  // 200 degrees checks that the agreement also holds past a half turn.
  for (double angle : {30.0, -17.5, 44.0, 200.0}) {
    const int W = 64, H = 40;
    Bitmap bits, gray;
    ASSERT_TRUE(bits.Allocate(W, H, PixelFormat::pf1g));
    ASSERT_TRUE(gray.Allocate(W, H, PixelFormat::pf8g));
    std::mt19937 random(5);
    std::vector<int> blocks(8 * 5);
    // Each of the 8 x 5 blocks covers 8 x 8 pixels of the 64 x 40 image and is randomly on or off,
    // identically in both bitmaps.
    for (int& b : blocks) b = random() & 1;
    for (int y = 0; y < H; ++y) {
      std::memset(bits.Row(y), 0, bits.RowLength());
      for (int x = 0; x < W; ++x) {
        const int on = blocks[(y / 8) * 8 + x / 8];
        // Bilevel bits are set most significant first, matching what Pixel reads back.
        if (on) bits.Row(y)[x >> 3] |= 0x80 >> (x & 7);
        gray.Row(y)[x] = on ? 255 : 0;
      }
    }
    bits.Rotate(angle, 0xFFFFFF);
    gray.Rotate(angle, 0xFFFFFF);
    ASSERT_EQ(bits.Width(), gray.Width());
    ASSERT_EQ(bits.Height(), gray.Height());
    int mismatches = 0;
    for (int y = 0; y < bits.Height(); ++y) {
      for (int x = 0; x < bits.Width(); ++x) {
        // The grey result is thresholded at 128, so interpolated edge values count as on or off.
        mismatches += Pixel(bits, x, y) != (Pixel(gray, x, y) >= 128);
      }
    }
    // Fewer than 2% of pixels may differ; these are the block edges, where the two methods may
    // round differently.
    EXPECT_LT(mismatches, bits.Width() * bits.Height() / 50) << angle;
  }
}

// A bright block right of the centre moves up when turned counter-clockwise.
TEST(BitmapRotate, OtherAnglesTurnCounterClockwise) {
  for (PixelFormat format : {PixelFormat::pf8g, PixelFormat::pf1g, PixelFormat::pf24RGB}) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(41, 41, format));
    for (int y = 0; y < 41; ++y) std::memset(b.Row(y), 0, b.RowLength());
    // The 5 x 5 block covers x 28..32 and y 18..22, so its centre (30, 20) is 10 pixels right of
    // the image centre (20, 20).
    for (int y = 18; y <= 22; ++y) {
      for (int x = 28; x <= 32; ++x) {
        if (format == PixelFormat::pf1g) {
          b.Row(y)[x >> 3] |= 0x80 >> (x & 7);
        } else {
          const int bytes = format == PixelFormat::pf8g ? 1 : 3;
          std::memset(b.Row(y) + x * bytes, 255, bytes);
        }
      }
    }
    b.Rotate(30, 0);
    // The new centre is 57 / 2 = 28.5. The block centre goes to (37.2, 23.5), which is inside
    // pixel (37, 23).
    ASSERT_EQ(b.Width(), 57);  // 41 (cos 30 + sin 30) = 56.01
    // The block's centre, 10 pixels right of the image centre, goes to
    // (10 cos 30, -10 sin 30) = (8.66, -5) from the centre (28.5, 28.5).
    const int on = format == PixelFormat::pf1g ? 1 : format == PixelFormat::pf8g ? 255 : 0xFFFFFF;
    EXPECT_EQ(Pixel(b, 37, 23), on) << int(format);
    // A clockwise turn would have put the block at y 33.5 instead, so this pixel must stay black.
    EXPECT_EQ(Pixel(b, 37, 33), 0) << int(format);
  }
}

TEST(BitmapRotate, EmptyBitmapStaysEmpty) {
  Bitmap b;
  // Both the quarter-turn path and the general path must do nothing on an empty bitmap, and must
  // not create an alpha channel.
  b.Rotate(90, 0xFFFFFF);
  b.Rotate(33, 0xFFFFFF);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.HasAlpha());
}

}  // namespace
}  // namespace pictavo
