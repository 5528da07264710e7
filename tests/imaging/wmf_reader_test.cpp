#include <gtest/gtest.h>

#include "support/formats_test_util.h"
#include "support/metafile_fixtures.h"

namespace pictavo::test {
namespace {

TEST(WmfReader, RendersAtScreenResolution) {
  const Bytes wmf = MakeWmf();
  auto reader = MakeWmfReader();
  EXPECT_EQ(reader->FrameCount(View(wmf)), 1);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*reader, wmf, bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(bitmap.Width(), 96);
  EXPECT_EQ(bitmap.Height(), 48);
  EXPECT_EQ(params.SourceWidth, 96);
  EXPECT_EQ(params.DpiX, 96);
  EXPECT_EQ(PixelAt(bitmap, 10, 24), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(bitmap, 80, 24), (Rgb{0, 0, 255}));
  EXPECT_FALSE(bitmap.HasAlpha());
  EXPECT_FALSE(ReadFrame(*reader, wmf, bitmap, params, 1));
}

// Drawn at the size asked for, proportions kept, and within the pixel
// limit whatever its own size.
TEST(WmfReader, DrawsAtTheSizeAskedFor) {
  struct Case {
    int hintWidth, hintHeight;
    uint64_t maxPixels;
    int width, height, dpi;
  };
  const Case cases[] = {
      {48, 400, kDefaultMaxPixels, 48, 24, 48},  // the narrower side of the box rules
      {400, 100, kDefaultMaxPixels, 200, 100, 200},
      {0, 0, 1152, 48, 24, 48},  // the limit halves the own size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hintWidth << " x " << c.hintHeight);
    Bitmap bitmap;
    ImageParams params;
    params.SizeHintWidth = c.hintWidth;
    params.SizeHintHeight = c.hintHeight;
    ASSERT_TRUE(ReadFrame(*MakeWmfReader(), MakeWmf(), bitmap, params, 0, c.maxPixels));
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(params.DpiX, c.dpi);
    EXPECT_EQ(PixelAt(bitmap, c.width / 8, c.height / 2), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, c.width * 7 / 8, c.height / 2), (Rgb{0, 0, 255}));
  }
}

TEST(WmfReader, DamagedFilesFail) {
  const Bytes good = MakeWmf();
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.begin() + 30);
  Bytes headerSize = good;
  headerSize[24] = 3;  // metafile header size after the placeable header
  bad.push_back(headerSize);
  bad.emplace_back(good.begin(), good.end() - 20);  // records cut
  Bytes largestRecord = good;                       // a largest record far beyond the file
  largestRecord[22 + 14] = 0xFF;
  largestRecord[22 + 15] = 0x7F;
  bad.push_back(largestRecord);
  bad.push_back(FromText(std::string(64, 'w')));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeWmfReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // A drawing larger than the pixel limit is drawn smaller, not refused.
  ASSERT_TRUE(ReadFrame(*MakeWmfReader(), good, bitmap, params, 0, 96 * 48 - 1));
  EXPECT_LE(bitmap.Width() * bitmap.Height(), 96 * 48 - 1);
  EXPECT_GT(bitmap.Width(), 96 * 9 / 10);
}

}  // namespace
}  // namespace pictavo::test
