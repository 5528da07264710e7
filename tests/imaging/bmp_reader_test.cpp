/*
 * Builds BMP files in memory with MakeBmp from BmpOptions and decodes them through MakeBmpReader
 * and ReadBytes. The tests cover palette depths, RLE8 and RLE4 runs, deltas and cut-off commands,
 * top-down rows, direct colour with bit fields, alpha in the 124-byte header, and bilevel
 * detection for black-and-white palettes. Most palette tests draw the same picture, index (x + 2y)
 * % 4, and compare it with kFourRgb. Damaged and oversized files must be refused within two
 * seconds.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/loading_checks.h"

namespace pictavo {
namespace {

using namespace test;

// Palette entries take four bytes in blue, green, red, reserved order; the third byte of entry 1
// is red.
const std::vector<uint8_t> kFourColours = {0,   0,   0,   0,   // black
                                           0,   0,   255, 0,   // red
                                           0,   255, 0,   0,   // green
                                           255, 0,   0,   0};  // blue
// The same four colours as 0xRRGGBB, indexed like the palette, for comparison with decoded pixels.
const uint32_t kFourRgb[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// Pixel data in file order for palette images: index (x + 2y) % 4.
Bytes PackedIndexes(int width, int height, int bits) {
  Bytes out;
  for (int r = 0; r < height; ++r) {
    const int y = height - 1 - r;  // bottom-up
    std::vector<uint8_t> row((width * bits + 7) / 8, 0);
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits;
      // Indexes are packed most significant first. With 4 bits, x = 0 shifts by 4 into the high
      // nibble and x = 1 shifts by 0 into the low nibble.
      row[bit / 8] |= static_cast<uint8_t>(((x + 2 * y) % 4) << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(BmpReader, PaletteDepthsAndRunLengths) {
  BmpOptions four;
  four.width = 7;
  four.height = 3;
  four.bits = 4;
  four.palette = kFourColours;
  four.pixelData = PackedIndexes(7, 3, 4);
  BmpOptions eight = four;
  eight.bits = 8;
  eight.pixelData = PackedIndexes(7, 3, 8);
  // Run lengths spelling the same picture: rows bottom-up, index (x + 2y) % 4.
  auto rleRow = [](int y, bool nibbles) {
    Bytes row;
    // An escape byte 0 with count 7 starts an absolute run of seven literal indexes.
    row.push_back(0), row.push_back(7);  // absolute run of 7
    if (nibbles) {
      for (int x = 0; x < 7; x += 2) {
        // 7 pixels need 4 bytes of nibbles, so the unused low nibble of the last byte is 0.
        const int hi = (x + 2 * y) % 4, lo = x + 1 < 7 ? (x + 1 + 2 * y) % 4 : 0;
        row.push_back(static_cast<uint8_t>(hi << 4 | lo));
      }
      // 4 bytes: already even
    } else {
      for (int x = 0; x < 7; ++x) row.push_back(static_cast<uint8_t>((x + 2 * y) % 4));
      // Absolute runs must end on an even byte count, so 7 index bytes get one pad byte.
      row.push_back(0);  // pad to even
    }
    row.push_back(0), row.push_back(0);  // end of line
    return row;
  };
  BmpOptions rle8 = eight;
  rle8.compression = 1;
  rle8.pixelData.clear();
  // Rows are written from y = 2 down to 0 because BMP rows run bottom-up.
  for (int y = 2; y >= 0; --y) {
    const Bytes row = rleRow(y, false);
    rle8.pixelData.insert(rle8.pixelData.end(), row.begin(), row.end());
  }
  // Escape 0, 1 ends the bitmap.
  rle8.pixelData.push_back(0), rle8.pixelData.push_back(1);
  BmpOptions rle4 = four;
  rle4.compression = 2;
  rle4.pixelData.clear();
  for (int y = 2; y >= 0; --y) {
    const Bytes row = rleRow(y, true);
    rle4.pixelData.insert(rle4.pixelData.end(), row.begin(), row.end());
  }
  rle4.pixelData.push_back(0), rle4.pixelData.push_back(1);
  BmpOptions topDown = eight;
  topDown.topDown = true;
  Bytes rows = PackedIndexes(7, 3, 8);
  topDown.pixelData.clear();
  // Output row r of PackedIndexes holds y = 2 - r, so taking r = 2 first puts the top row first, 7
  // bytes per 8-bit row.
  for (int r = 2; r >= 0; --r)
    topDown.pixelData.insert(topDown.pixelData.end(), rows.begin() + 7 * r,
                             rows.begin() + 7 * r + 7);

  struct Case {
    const char* what;
    BmpOptions options;
  };
  const Case cases[] = {
      {"4-bit", four}, {"8-bit", eight}, {"RLE8", rle8}, {"RLE4", rle4}, {"top-down", topDown}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(c.options), bitmap, &params)) << c.what;
    // Palette images are expanded to 24-bit colour, whatever their depth or encoding.
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(params.SourceWidth, 7);
    EXPECT_EQ(CountRgbMismatches(bitmap, [](int x, int y) { return kFourRgb[(x + 2 * y) % 4]; }), 0)
        << c.what;
  }
}

TEST(BmpReader, RleDeltaSkipsPixelsAndCutsStop) {
  BmpOptions o;
  o.width = 4;
  o.height = 2;
  o.bits = 8;
  o.compression = 1;
  o.palette = kFourColours;
  // Bottom row: two red, then a delta of (1, 1) to the top row's x 3: blue.
  o.pixelData = {2, 1, 0, 2, 1, 1, 1, 3, 0, 1};
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
  EXPECT_EQ(Rgb(bitmap, 0, 1), 0xFF0000u);
  EXPECT_EQ(Rgb(bitmap, 2, 1), 0x000000u);
  EXPECT_EQ(Rgb(bitmap, 3, 0), 0x0000FFu);
  // The data stops after an escape byte, before its second byte.
  o.pixelData = {2, 1, 0};  // cut inside a command
  EXPECT_FALSE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
  o.pixelData = {0, 255, 1, 2};  // absolute run longer than the data
  EXPECT_FALSE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
}

TEST(BmpReader, DirectColourAndBitFields) {
  BmpOptions rgb24;
  rgb24.width = 3;
  rgb24.height = 2;
  // The top row is the second group of 9 bytes. Bytes 10, 11, 12 are blue, green, red, which reads
  // as 0x0C0B0A.
  rgb24.pixelData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  BmpOptions rgb555 = rgb24;
  rgb555.bits = 16;
  // 0x7FFF white, 0x7C00 red, 0x001F blue in both rows.
  rgb555.pixelData = {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00};
  BmpOptions rgb565 = rgb555;
  rgb565.compression = 3;
  rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
  // Little-endian words 0xFFFF, 0xF800 and 0x07E0 give white, red and green under the 5-6-5 masks.
  rgb565.pixelData = {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07};
  BmpOptions x888 = rgb24;
  x888.bits = 32;
  // The fourth byte of each plain 32-bit pixel is 99 and must be ignored, so no alpha results.
  x888.pixelData = {1,  2,  3,  99, 4,  5,  6,  99, 7,  8,  9,  99,
                    10, 11, 12, 99, 13, 14, 15, 99, 16, 17, 18, 99};
  struct Case {
    const char* what;
    BmpOptions options;
    uint32_t topRow[3];
  };
  const Case cases[] = {{"24-bit", rgb24, {0x0C0B0A, 0x0F0E0D, 0x121110}},
                        {"16-bit 555", rgb555, {0xFFFFFF, 0xFF0000, 0x0000FF}},
                        {"16-bit 565 bit fields", rgb565, {0xFFFFFF, 0xFF0000, 0x00FF00}},
                        {"32-bit, no alpha", x888, {0x0C0B0A, 0x0F0E0D, 0x121110}}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(c.options), bitmap)) << c.what;
    EXPECT_FALSE(bitmap.HasAlpha()) << c.what;
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Rgb(bitmap, x, 0), c.topRow[x]) << c.what << " x " << x;
  }
}

TEST(BmpReader, VersionFiveAlpha) {
  BmpOptions o;
  o.width = 2;
  o.height = 1;
  o.bits = 32;
  o.headerSize = 124;
  o.compression = 3;
  // With these masks, pixel 1 (60, 50, 40, 200) gives red 0x28, green 0x32, blue 0x3C and alpha
  // 200.
  o.masks[0] = 0xFF0000, o.masks[1] = 0xFF00, o.masks[2] = 0xFF, o.masks[3] = 0xFF000000u;
  o.pixelData = {30, 20, 10, 0, 60, 50, 40, 200};
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
  ASSERT_TRUE(bitmap.HasAlpha());
  EXPECT_EQ(Alpha(bitmap, 0, 0), 0);
  EXPECT_EQ(Alpha(bitmap, 1, 0), 200);
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0x28323Cu);
  // An alpha mask whose every value is zero means an opaque picture.
  o.pixelData = {30, 20, 10, 0, 60, 50, 40, 0};
  ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
  EXPECT_FALSE(bitmap.HasAlpha());
}

TEST(BmpReader, BlackAndWhitePalettesAreBilevel) {
  struct Case {
    std::vector<uint8_t> palette;
    PixelFormat format;
    int firstBit;  // of the top row's first pixel, stored as index 1
  };
  // A black-then-white palette keeps the indexes as bits; white-then-black inverts them.
  // Black-then-red is not black and white, so it gives colour, with index 1 red.
  const Case cases[] = {{{0, 0, 0, 0, 255, 255, 255, 0}, PixelFormat::pf1g, 1},
                        {{255, 255, 255, 0, 0, 0, 0, 0}, PixelFormat::pf1g, 0},
                        {{0, 0, 0, 0, 0, 0, 255, 0}, PixelFormat::pf24RGB, -1}};
  for (const auto& c : cases) {
    BmpOptions o;
    o.width = 10;
    o.height = 2;
    o.bits = 1;
    o.palette = c.palette;
    // 10 pixels at 1 bit take 2 bytes per row. In the top row, 0x80 sets pixel 0 and 0x40 in the
    // second byte sets pixel 9.
    o.pixelData = {0x00, 0x00, 0x80, 0x40};  // bottom row, then top row
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap));
    ASSERT_EQ(bitmap.GetPixelFormat(), c.format);
    if (c.firstBit < 0) {
      EXPECT_EQ(Rgb(bitmap, 0, 0), 0xFF0000u);
      continue;
    }
    EXPECT_EQ(Bit(bitmap, 0, 0), c.firstBit);
    EXPECT_EQ(Bit(bitmap, 1, 0), 1 - c.firstBit);
    EXPECT_EQ(Bit(bitmap, 9, 0), c.firstBit);
  }
}

TEST(BmpReader, DensityFromPixelsPerMeter) {
  BmpOptions o;
  o.width = o.height = 1;
  o.pixelData = {1, 2, 3};
  // 3780 pixels per metre times 0.0254 metres per inch is 96.01, reported as 96.
  o.pixelsPerMeter = 3780;  // 96 dpi
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadBytes(*MakeBmpReader(), MakeBmp(o), bitmap, &params));
  EXPECT_EQ(params.DpiX, 96);
  EXPECT_EQ(params.DpiY, 96);
}

TEST(BmpReader, DamagedOrHostileDataFailsPlainly) {
  BmpOptions o;
  o.width = 16;
  o.height = 16;
  o.pixelData.assign(16 * 16 * 3, 7);
  const Bytes good = MakeBmp(o);
  const Bytes truncated(good.begin(), good.end() - 5);
  BmpOptions h = o;
  // 65535 x 65535 declares about 4.3 billion pixels with no data behind them; the time limit below
  // makes sure such a size is refused without working through it.
  h.width = h.height = 65535;
  h.pixelData.clear();
  const Bytes huge = MakeBmp(h);
  BmpOptions r = h;
  r.bits = 8;
  r.compression = 1;
  r.palette = kFourColours;
  // The RLE8 variant holds only the end-of-bitmap escape.
  r.pixelData = {0, 1};
  const Bytes hugeRle = MakeBmp(r);
  BmpOptions odd = o;
  odd.bits = 7;
  const Bytes oddDepth = MakeBmp(odd);
  BmpOptions jpegInside = o;
  // Compression 4 is JPEG data inside a BMP.
  jpegInside.compression = 4;
  const Bytes compressedJpeg = MakeBmp(jpegInside);
  struct Case {
    const char* what;
    const Bytes* bytes;
  };
  const Case cases[] = {{"truncated", &truncated},
                        {"65535 x 65535", &huge},
                        {"65535 x 65535 RLE8", &hugeRle},
                        {"7 bits", &oddDepth},
                        {"JPEG inside", &compressedJpeg}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadBytes(*MakeBmpReader(), *c.bytes, bitmap)) << c.what;
    // Each failure must come back in under two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
  }
}

}  // namespace
}  // namespace pictavo
