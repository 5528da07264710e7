/*
 * Feeds hand-written PBM, PGM and PPM bytes to MakePnmReader and WBMP bytes to MakeWbmpReader
 * through ReadFrame, checking pixel format, size and levels, and that malformed headers, samples
 * or lengths fail.
 */
#include <gtest/gtest.h>

#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

TEST(PnmReader, BilevelKindsArePf1g) {
  // Raw P4 packs 10 pixels into 2 bytes per row, first pixel in the high bit: 0x80 0x40 sets
  // pixels 0 and 9, and 0xFF 0xC0 sets all ten.
  Bytes raw = FromText("P4\n# comment\n10 2\n");
  raw.insert(raw.end(), {0x80, 0x40, 0xFF, 0xC0});
  // The plain file spells the same picture; its second row runs the digits together with no
  // spaces.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"plain", FromText("P1\n# a comment\n10 2\n1 0 0 0 0 0 0 0  0 1\n1111111111\n")},
      {"raw", raw},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePnmReader(), file, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
    ASSERT_EQ(bitmap.Width(), 10);
    // PBM 1 is black.
    EXPECT_FALSE(WhiteAt(bitmap, 0, 0));
    EXPECT_TRUE(WhiteAt(bitmap, 1, 0));
    EXPECT_FALSE(WhiteAt(bitmap, 9, 0));
    EXPECT_FALSE(WhiteAt(bitmap, 9, 1));
  }
}

TEST(PnmReader, GrayAndColourScaleByMaxval) {
  Bytes p5 = FromText("P5 2 1 255\n");
  p5.insert(p5.end(), {0, 200});
  Bytes p5wide = FromText("P5\n2 1\n65535\n");
  p5wide.insert(p5wide.end(), {0x00, 0x00, 0xC8, 0xC8});  // 51400 of 65535 = 200
  Bytes p6 = FromText("P6\n#c\n2 1\n#c\n255\n");
  p6.insert(p6.end(), {0, 0, 0, 255, 100, 200});
  // Expected second pixels: 12 of 15 scales to 204, and 50 of 100 to 127.5, rounded to 128; the
  // plain grey file also puts a comment among its samples.
  const std::vector<std::tuple<const char*, Bytes, Rgb>> cases = {
      {"plain gray", FromText("P2\n2 1\n15\n0 # zero\n 12\n"), {204, 204, 204}},
      {"plain colour", FromText("P3 2 1 100 0 0 0 100 50 0\n"), {255, 128, 0}},
      {"raw gray", p5, {200, 200, 200}},
      {"raw gray 16 bit", p5wide, {200, 200, 200}},
      {"raw colour", p6, {255, 100, 200}},
  };
  for (const auto& [name, file, second] : cases) {
    SCOPED_TRACE(name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePnmReader(), file, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(params.SourceWidth, 2);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), second);
  }
}

TEST(PnmReader, DamagedFilesFail) {
  // In order: unknown magic P7, zero width, maxval above 65535, one raw byte for two pixels,
  // sample 16 over maxval 15, a colour pixel missing its blue, a PBM digit 2, an eleven-digit
  // width, and a header with nothing after maxval.
  const std::vector<Bytes> bad = {
      FromText("P7\n2 1\n255\n\1\2"),
      FromText("P5\n0 1\n255\n"),
      FromText("P5\n2 1\n65536\n\1\2\3\4"),
      FromText("P5\n2 1\n255\n\1"),
      FromText("P2\n2 1\n15\n1 16\n"),
      FromText("P3\n1 1\n255\n1 2\n"),
      FromText("P1\n3 1\n1 0 2\n"),
      FromText("P6\n99999999999 1\n255\n"),
      FromText("P5\n2 1\n255"),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakePnmReader(), bad[i], bitmap, params));
  }
}

TEST(WbmpReader, ReadsBitsAsWhiteOnes) {
  // Width 130 needs a two-byte multi-byte integer (0x81 0x02).
  Bytes file = {0, 0, 0x81, 0x02, 2};
  // A row of 130 pixels rounds up to 17 bytes; a set bit is white here, unlike PBM.
  Bytes row(17, 0);
  row[0] = 0x80;
  row[16] = 0x40;  // pixel 129
  file.insert(file.end(), row.begin(), row.end());
  // The second row is all ones, so every pixel in it is white.
  file.insert(file.end(), 17, 0xFF);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeWbmpReader(), file, bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  EXPECT_EQ(bitmap.Width(), 130);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_TRUE(WhiteAt(bitmap, 0, 0));
  EXPECT_FALSE(WhiteAt(bitmap, 1, 0));
  EXPECT_TRUE(WhiteAt(bitmap, 129, 0));
  EXPECT_TRUE(WhiteAt(bitmap, 129, 1));

  Bytes truncated(file.begin(), file.end() - 1);
  Bytes otherType = file;
  otherType[0] = 1;
  // The width's multi-byte integer runs six bytes, five with the continuation bit set, and no
  // height or rows follow.
  Bytes endless = {0, 0, 0x81, 0x81, 0x81, 0x81, 0x81, 1};
  for (const Bytes& bad : {truncated, otherType, endless, Bytes{}}) {
    EXPECT_FALSE(ReadFrame(*MakeWbmpReader(), bad, bitmap, params));
  }
}

}  // namespace
}  // namespace pictavo::test
