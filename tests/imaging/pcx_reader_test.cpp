/*
 * Builds PCX and DCX files byte by byte and checks the PCX reader on bilevel, paletted, planar RGB
 * and RGBA pages. It also covers runs that cross a line end and damaged headers or data, then the
 * DCX reader's mapping of frame index to page. Every read goes through ReadFrame, and pixels are
 * checked with PixelAt, AlphaAt and WhiteAt.
 */
#include <gtest/gtest.h>

#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

// A PCX page: header, the scan lines (each plane's bytes in turn), RLE coded
// when asked, then an optional 256-colour palette.
Bytes MakePcx(int width, int height, int bits, int planes, const std::vector<Bytes>& lines,
              bool rle, const Bytes& palette16 = {}, const Bytes& palette256 = {}) {
  // The header is a fixed 128 bytes, and the scan lines follow right after it.
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = rle ? 1 : 0;
  b[3] = static_cast<uint8_t>(bits);
  // Offsets 8 to 11 hold the last column and last row, little endian, so a width of 10 is stored
  // as 9.
  b[8] = (width - 1) & 0xFF;
  b[9] = (width - 1) >> 8;
  b[10] = (height - 1) & 0xFF;
  b[11] = (height - 1) >> 8;
  b[12] = 200;  // dpi
  b[14] = 100;
  std::copy(palette16.begin(), palette16.end(), b.begin() + 16);
  b[65] = static_cast<uint8_t>(planes);
  // Each line holds every plane's bytes in turn, so bytes per plane line is the first line's
  // length divided by the plane count. With no lines it stays 0 for the caller to set.
  const size_t bytesPerLine = lines.empty() ? 0 : lines[0].size() / planes;
  b[66] = bytesPerLine & 0xFF;
  b[67] = bytesPerLine >> 8;
  for (const Bytes& line : lines) {
    for (size_t i = 0; i < line.size();) {
      if (!rle) {
        b.push_back(line[i++]);
        continue;
      }
      size_t run = 1;
      while (i + run < line.size() && line[i + run] == line[i] && run < 63) ++run;
      // A count byte has its top two bits set, so runs stop at 63 and a lone byte with those bits
      // needs a count of 1. Example: 0xFF 0xFF becomes 0xC2 0xFF, while 0xAA is written as is.
      if (run > 1 || (line[i] & 0xC0) == 0xC0) b.push_back(static_cast<uint8_t>(0xC0 | run));
      b.push_back(line[i]);
      i += run;
    }
  }
  if (!palette256.empty()) {
    // The 256-colour palette goes after a 0x0C marker at the very end.
    b.push_back(0x0C);
    b.insert(b.end(), palette256.begin(), palette256.end());
  }
  return b;
}

TEST(PcxReader, MonochromeIsBilevel) {
  // 10 x 2: first row alternating, second row all white.
  const Bytes pcx = MakePcx(10, 2, 1, 1, {{0xAA, 0x80}, {0xFF, 0xFF}}, true);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakePcxReader(), pcx, bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(params.SourceWidth, 10);
  EXPECT_EQ(params.DpiX, 200);
  EXPECT_EQ(params.DpiY, 100);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(WhiteAt(bitmap, x, 0), x % 2 == 0 || x == 8) << x;
    EXPECT_TRUE(WhiteAt(bitmap, x, 1)) << x;
  }
}

struct PaletteCase {
  const char* name;
  int bits, planes;
  std::vector<Bytes> lines;
  bool rle;
};

TEST(PcxReader, PalettedAndRgbVariants) {
  // Every case draws the same two pixels: palette entry 1 (red) then entry 2 (blue)
  // or those colours directly.
  Bytes pal16(48, 0);
  pal16[3] = 255;  // entry 1 red
  pal16[8] = 255;  // entry 2 blue
  Bytes pal256(768, 0);
  pal256[3] = 255;
  pal256[8] = 255;
  // Each case yields indices 1 then 2. 0x60 as 2-bit pairs is 01 10, and 0x12 as nibbles is 1 and
  // 2. In the four-plane case, plane 0 sets bit 0 of pixel 0 and plane 1 sets bit 1 of pixel 1.
  const std::vector<PaletteCase> cases = {
      {"2 bit packed", 2, 1, {{0x60}}, false},
      {"4 bit packed", 4, 1, {{0x12}}, true},
      {"4 planes of 1 bit", 1, 4, {{0x80, 0x40, 0x00, 0x00}}, true},
      {"8 bit with palette", 8, 1, {{1, 2}}, true},
      {"24 bit planes", 8, 3, {{255, 0, 0, 0, 0, 255}}, true},
      {"24 bit planes raw", 8, 3, {{255, 0, 0, 0, 0, 255}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes pcx = MakePcx(2, 1, c.bits, c.planes, c.lines, c.rle, pal16,
                              c.bits == 8 && c.planes == 1 ? pal256 : Bytes{});
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePcxReader(), pcx, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (Rgb{0, 0, 255}));
    EXPECT_FALSE(bitmap.HasAlpha());
  }
}

TEST(PcxReader, RunsAcrossLinesAndAlphaPlane) {
  // 4 planes of 8 bits carry red, green, blue and alpha.
  const Bytes line = {10, 20, 30, 0};  // r g b a, width 1
  // Uncompressed, so each line is simply the four one-byte planes in order.
  Bytes pcx = MakePcx(1, 2, 8, 4, {line, {10, 20, 30, 255}}, false);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakePcxReader(), pcx, bitmap, params));
  EXPECT_EQ(PixelAt(bitmap, 0, 1), (Rgb{10, 20, 30}));
  EXPECT_EQ(AlphaAt(bitmap, 0, 0), 0);
  EXPECT_EQ(AlphaAt(bitmap, 0, 1), 255);

  // One RLE pair filling the end of line 0 and the start of line 1.
  Bytes spanning = MakePcx(2, 2, 8, 1, {}, true);
  // No lines were passed, so bytes per line is set by hand to the width of 2.
  spanning[66] = 2;
  for (uint8_t v : {uint8_t{0x01}, uint8_t{0xC2}, uint8_t{0x02}, uint8_t{0x03}})
    spanning.push_back(v);
  spanning.push_back(0x0C);
  // A full 768-byte palette after the marker, with every byte the same.
  spanning.resize(spanning.size() + 768, 0x40);
  // Success shows a run may carry on into the next line. The bitmap and params from the RGBA read
  // are reused.
  ASSERT_TRUE(ReadFrame(*MakePcxReader(), spanning, bitmap, params));
  EXPECT_EQ(bitmap.Height(), 2);
}

TEST(PcxReader, DamagedPagesFail) {
  // An 8 × 8 RGB page of 24 bytes a line, all 7, so each damaged copy below differs from it in one
  // respect.
  const Bytes good = MakePcx(8, 8, 8, 3, std::vector<Bytes>(8, Bytes(24, 7)), true);
  Bytes badMagic = good;
  badMagic[0] = 0x0B;
  Bytes badDepth = good;
  badDepth[3] = 3;
  Bytes badSize = good;
  badSize[8] = 0;
  badSize[4] = 5;  // xMax < xMin
  Bytes shortLine = good;
  shortLine[66] = 2;  // bytes per line below the width
  const Bytes truncated(good.begin(), good.begin() + good.size() - 2);
  // Only the header is kept, so every field is valid but no scan line data follows.
  const Bytes headerOnly(good.begin(), good.begin() + 128);
  for (const Bytes* bad : std::initializer_list<const Bytes*>{
           &badMagic, &badDepth, &badSize, &shortLine, &truncated, &headerOnly}) {
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakePcxReader(), *bad, bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // A single page has no frame 1. With 63 the read fails and with 64 it passes, the page having 8
  // × 8 = 64 pixels.
  EXPECT_FALSE(ReadFrame(*MakePcxReader(), good, bitmap, params, 1));
  EXPECT_FALSE(ReadFrame(*MakePcxReader(), good, bitmap, params, 0, 63));
  EXPECT_TRUE(ReadFrame(*MakePcxReader(), good, bitmap, params, 0, 64));
}

// A DCX file is a fixed leading number, a table of page offsets ended by a zero entry, and the
// pages back to back.
Bytes MakeDcx(const std::vector<Bytes>& pages) {
  Bytes b;
  PutLE32(b, 987654321);
  // The first page starts after the number and pages.size() + 1 table entries: with two pages, at
  // 4 + 12 = 16.
  uint32_t offset = 4 + 4 * (pages.size() + 1);
  for (const Bytes& p : pages) {
    PutLE32(b, offset);
    offset += p.size();
  }
  PutLE32(b, 0);
  for (const Bytes& p : pages) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(DcxReader, PagesAreFrames) {
  const Bytes page1 = MakePcx(3, 1, 1, 1, {{0x00}}, true);
  const Bytes page2 = MakePcx(5, 2, 8, 3, {Bytes(15, 200), Bytes(15, 100)}, true);
  const Bytes dcx = MakeDcx({page1, page2});
  auto reader = MakeDcxReader();
  EXPECT_EQ(reader->FrameCount(View(dcx)), 2);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*reader, dcx, bitmap, params, 0));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  ASSERT_TRUE(ReadFrame(*reader, dcx, bitmap, params, 1));
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(PixelAt(bitmap, 0, 1), (Rgb{100, 100, 100}));
  EXPECT_FALSE(ReadFrame(*reader, dcx, bitmap, params, 2));
  // Indices past the last page and below zero both fail.
  EXPECT_FALSE(ReadFrame(*reader, dcx, bitmap, params, -1));

  Bytes outside = dcx;
  outside[4] = 0xFF;
  // These two bytes turn the first offset from 16 into 0x7F0000FF, far beyond the file, so no page
  // can be counted or read.
  outside[7] = 0x7F;  // first offset far past the end
  EXPECT_EQ(reader->FrameCount(View(outside)), 0);
  EXPECT_FALSE(ReadFrame(*reader, outside, bitmap, params, 0));
  // 20 bytes keep the 16-byte table and only 4 bytes of the first page's header.
  const Bytes cut(dcx.begin(), dcx.begin() + 20);
  EXPECT_FALSE(ReadFrame(*reader, cut, bitmap, params, 0));
}

}  // namespace
}  // namespace pictavo::test
