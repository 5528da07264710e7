/*
 * Tests the TGA reader on hand-built files. TgaHeader writes the 18-byte header, and the pixel
 * bytes are appended after it. Each file is read through ReadFrame from the test support. The
 * table test checks that each listed image type, depth and origin comes out as pf24RGB with the
 * same corner colours. The other tests check that an all-zero alpha is dropped, and that cut or
 * malformed files and out-of-range requests are refused.
 */
#include <gtest/gtest.h>

#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

// Fields go in header order: id length 0, colour-map type, image type, first map entry 0, map
// length, map entry bits, x and y origin 0, width, height, depth and descriptor. 16-bit fields are
// little-endian, so width sits at bytes 12 and 13 and depth at byte 16, which DamagedFilesFail
// patches.
Bytes TgaHeader(int type, int width, int height, int depth, int descriptor, int mapLength = 0,
                int mapBits = 0) {
  // The colour-map type is 1 only when a map length is given, so unmapped cases keep the defaults.
  Bytes b = {0, static_cast<uint8_t>(mapLength ? 1 : 0), static_cast<uint8_t>(type)};
  PutLE16(b, 0);
  PutLE16(b, mapLength);
  b.push_back(static_cast<uint8_t>(mapBits));
  PutLE16(b, 0);
  PutLE16(b, 0);
  PutLE16(b, width);
  PutLE16(b, height);
  b.push_back(static_cast<uint8_t>(depth));
  b.push_back(static_cast<uint8_t>(descriptor));
  return b;
}

// Expected values at three corners, plus the alpha of the top-left pixel, which the loop also uses
// to decide whether the bitmap should report alpha.
struct TgaCase {
  const char* name;
  Bytes file;
  Rgb topLeft, topRight, bottomLeft;
  int alphaTopLeft;
};

TEST(TgaReader, TypesDepthsAndOrigins) {
  // Images of 2 x 2; pixels named by where they end up.
  const Bytes red24 = {0, 0, 255}, green24 = {0, 255, 0}, blue24 = {255, 0, 0},
              white24 = {255, 255, 255};
  // Joins header and pixel pieces in order into one file image.
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  std::vector<TgaCase> cases;
  // Bottom-up (default): the first stored row is the bottom row.
  cases.push_back({"24 bit bottom-up",
                   cat({TgaHeader(2, 2, 2, 24, 0), blue24, white24, red24, green24}),
                   {255, 0, 0},
                   {0, 255, 0},
                   {0, 0, 255},
                   255});
  // Descriptor bit 0x20 makes the first stored row the top row, so red and green are stored first.
  cases.push_back({"24 bit top-down",
                   cat({TgaHeader(2, 2, 2, 24, 0x20), red24, green24, blue24, white24}),
                   {255, 0, 0},
                   {0, 255, 0},
                   {0, 0, 255},
                   255});
  // 0x30 adds right-to-left to top-down, so each stored row is mirrored: stored green, red reads
  // back as red, green.
  cases.push_back({"24 bit right-to-left",
                   cat({TgaHeader(2, 2, 2, 24, 0x30), green24, red24, white24, blue24}),
                   {255, 0, 0},
                   {0, 255, 0},
                   {0, 0, 255},
                   255});
  // 32 bit with alpha 0x80 on the top-left pixel.
  cases.push_back({"32 bit alpha",
                   cat({TgaHeader(2, 2, 2, 32, 0x28),
                        {0, 0, 255, 0x80},
                        {0, 255, 0, 255},
                        {255, 0, 0, 255},
                        {255, 255, 255, 255}}),
                   {255, 0, 0},
                   {0, 255, 0},
                   {0, 0, 255},
                   0x80});
  // 16 bit: x1111100 00000000 = red; attribute bit set = opaque.
  cases.push_back(
      {"16 bit",
       cat({TgaHeader(2, 2, 2, 16, 0x21), {0x00, 0xFC}, {0xE0, 0x83}, {0x1F, 0x80}, {0xFF, 0xFF}}),
       {255, 0, 0},
       {0, 255, 0},
       {0, 0, 255},
       255});
  // RLE true colour: one run of two red, a raw packet of blue and white.
  cases.push_back({"RLE 24 bit",
                   cat({TgaHeader(10, 2, 2, 24, 0x20), {0x81}, red24, {0x01}, blue24, white24}),
                   {255, 0, 0},
                   {255, 0, 0},
                   {0, 0, 255},
                   255});
  // Colour-mapped: map of 3 24-bit entries, indexes 0 1 / 2 2.
  cases.push_back({"mapped",
                   cat({TgaHeader(1, 2, 2, 8, 0x20, 3, 24), red24, green24, blue24, {0, 1, 2, 2}}),
                   {255, 0, 0},
                   {0, 255, 0},
                   {0, 0, 255},
                   255});
  // Raw packet 0x01 carries two indexes (0 and 1) for the top row, and run packet 0x81 repeats
  // index 2 across the bottom row.
  cases.push_back(
      {"RLE mapped",
       cat({TgaHeader(9, 2, 2, 8, 0x20, 3, 24), red24, green24, blue24, {0x01, 0, 1, 0x81, 2}}),
       {255, 0, 0},
       {0, 255, 0},
       {0, 0, 255},
       255});
  // Type 3 holds one 8-bit level per pixel, expected in all three channels.
  cases.push_back({"gray",
                   cat({TgaHeader(3, 2, 2, 8, 0x20), {10, 20, 30, 40}}),
                   {10, 10, 10},
                   {20, 20, 20},
                   {30, 30, 30},
                   255});
  // Each 16-bit pixel is a gray byte then an alpha byte, and descriptor 0x28 declares 8 alpha
  // bits. The run 0x83 covers all four pixels with gray 50 and alpha 7.
  cases.push_back({"RLE gray with alpha",
                   cat({TgaHeader(11, 2, 2, 16, 0x28), {0x83, 50, 7}}),
                   {50, 50, 50},
                   {50, 50, 50},
                   {50, 50, 50},
                   7});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeTgaReader(), c.file, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(params.SourceWidth, 2);
    EXPECT_EQ(params.SourceHeight, 2);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.topLeft);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.topRight);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), c.bottomLeft);
    EXPECT_EQ(AlphaAt(bitmap, 0, 0), c.alphaTopLeft);
    // Only the top-left alpha varies between cases, so alpha should be reported exactly when it
    // differs from 255.
    EXPECT_EQ(bitmap.HasAlpha(), c.alphaTopLeft != 255);
  }
}

TEST(TgaReader, ZeroAlphaEverywhereMeansOpaque) {
  // Descriptor 0 declares no alpha bits while the single pixel's fourth byte is 0; the reader must
  // still report the image as opaque.
  Bytes file = TgaHeader(2, 1, 1, 32, 0);
  file.insert(file.end(), {1, 2, 3, 0});
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeTgaReader(), file, bitmap, params));
  EXPECT_FALSE(bitmap.HasAlpha());
}

TEST(TgaReader, DamagedFilesFail) {
  Bytes good = TgaHeader(10, 200, 200, 24, 0);
  // Each 0xFF packet is a run of 128 pixels. 313 × 128 = 40064 covers the 40000 pixels of 200 x
  // 200, whereas 312 runs would give only 39936.
  for (int i = 0; i < 313; ++i) good.insert(good.end(), {0xFF, 1, 2, 3});  // runs of 128
  {
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeTgaReader(), good, bitmap, params));
  }
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.begin() + good.size() - 1);  // last packet cut
  bad.emplace_back(good.begin(), good.begin() + 17);               // header cut
  Bytes type = good;
  // Byte 2 is the image type; 4 is not among the types this test reads.
  type[2] = 4;
  bad.push_back(type);
  Bytes depth = good;
  // Byte 16 is the depth; 12 bits per pixel is not one of the depths read above.
  depth[16] = 12;
  bad.push_back(depth);
  Bytes width = good;
  // Bytes 12 and 13 hold the width, so this file describes a 0-pixel-wide image.
  width[12] = width[13] = 0;
  bad.push_back(width);
  Bytes mapped = TgaHeader(1, 2, 2, 8, 0, 300, 24);  // map longer than the file
  bad.push_back(mapped);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeTgaReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // With a sixth argument one below the page's 40000 pixels, the same good file must fail.
  EXPECT_FALSE(ReadFrame(*MakeTgaReader(), good, bitmap, params, 0, 200 * 200 - 1));
  // The file holds one image, so frame index 1 must fail.
  EXPECT_FALSE(ReadFrame(*MakeTgaReader(), good, bitmap, params, 1));
}

}  // namespace
}  // namespace pictavo::test
