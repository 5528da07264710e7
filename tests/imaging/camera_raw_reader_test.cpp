/*
 * Checks the camera raw reader on a 64 x 48 DNG written by MakeDng. The reader must count one
 * frame, develop it at full or half size while reporting the full source size, and give a strongly
 * red pixel. Cut, altered or non-camera inputs must fail.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include "support/formats_test_util.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

TEST(CameraRawReader, DevelopsDngAtFullAndHalfSize) {
  TempDir dir;
  const Bytes dng = MakeDng(dir.File("red.dng"), 64, 48);
  ASSERT_FALSE(dng.empty());
  auto reader = MakeCameraRawReader();
  ASSERT_EQ(reader->FrameCount(View(dng)), 1);
  for (bool half : {false, true}) {
    SCOPED_TRACE(half);
    Bitmap bitmap;
    ImageParams params;
    // Half size halves both sides, to 32 x 24, yet SourceWidth and SourceHeight must still report
    // 64 x 48.
    params.RawHalfSize = half;
    ASSERT_TRUE(ReadFrame(*reader, dng, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), half ? 32 : 64);
    EXPECT_EQ(bitmap.Height(), half ? 24 : 48);
    EXPECT_EQ(params.SourceWidth, 64);
    EXPECT_EQ(params.SourceHeight, 48);
    const Rgb c = PixelAt(bitmap, 10, 10);
    // At (10, 10) the red channel must exceed both green and blue by more than 50.
    EXPECT_GT(c.r, c.g + 50) << c;
    EXPECT_GT(c.r, c.b + 50) << c;
  }
}

TEST(CameraRawReader, DamagedFilesFail) {
  TempDir dir;
  const Bytes dng = MakeDng(dir.File("red.dng"), 64, 48);
  std::vector<Bytes> bad;
  // The bad inputs are: only the first 16 bytes; the first byte of the TIFF byte-order mark
  // replaced by 'X'; and plain text.
  bad.emplace_back(dng.begin(), dng.begin() + 16);
  Bytes order = dng;
  order[0] = 'X';
  bad.push_back(order);
  bad.push_back(FromText("not a camera file at all, just text"));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeCameraRawReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeCameraRawReader(), dng, bitmap, params, 0, 64 * 48 - 1));
  EXPECT_FALSE(ReadFrame(*MakeCameraRawReader(), dng, bitmap, params, 1));
}

}  // namespace
}  // namespace pictavo::test
