/*
 * Tests ReadThumbnail, which decodes one frame of a file into a 24-bit RGB bitmap and reports the
 * frame's full size along with success or cancellation. Real PNG, JPEG and multi-page TIFF files
 * are generated into a temporary folder. The thumbnails' sizes are then checked against the same
 * fit-within-80 rule that ThumbnailStoreSize follows.
 */
#include "imagelist/thumbnail_reader.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

TEST(ThumbnailReaderTest, KeepsFittingFramesAndReducesLargeOnesKnowingTheirFullSize) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;
    int frame, thumbW, thumbH, frameW, frameH;
  } cases[] = {
      {"small PNG as it is", "s.png", {}, 0, 60, 50, 60, 50},
      {"large JPEG reduced", "l.jpg", {}, 0, 80, 60, 1600, 1200},
      {"second TIFF page", "t.tif", {}, 1, 80, 40, 400, 200},
  };
  test::PngOptions png;
  png.width = 60;
  png.height = 50;
  png.sample = [](int x, int, int) -> uint16_t { return x; };
  cases[0].bytes = test::MakePng(png);
  test::JpegOptions jpeg;
  jpeg.width = 1600;
  jpeg.height = 1200;
  cases[1].bytes = test::MakeJpeg(jpeg);
  test::TiffPage page;
  page.sample = [](int x, int y, int c) -> uint16_t { return (x + y + c) & 255; };
  test::TiffPage wide = page;
  wide.width = 400;
  wide.height = 200;
  // The first page keeps the default page size, so only frame 1 has the 400 x 200 size the case
  // expects.
  cases[2].bytes = test::MakeTiff({page, wide});
  for (const auto& c : cases) {
    const std::string path = dir.File(c.file);
    test::WriteFileBytes(path, c.bytes);
    Bitmap thumb;
    const ThumbnailRead read = ReadThumbnail(path, c.frame, thumb);
    ASSERT_TRUE(read.Ok) << c.name;
    EXPECT_EQ(thumb.Width(), c.thumbW) << c.name;
    EXPECT_EQ(thumb.Height(), c.thumbH) << c.name;
    EXPECT_EQ(thumb.GetPixelFormat(), PixelFormat::pf24RGB) << c.name;
    EXPECT_EQ(read.FrameWidth, c.frameW) << c.name;
    EXPECT_EQ(read.FrameHeight, c.frameH) << c.name;
  }
}

TEST(ThumbnailReaderTest, FailuresAreNotOkAndCancellationIsToldApart) {
  test::TempDir dir;
  Bitmap thumb;
  EXPECT_FALSE(ReadThumbnail(dir.File("missing.jpg"), 0, thumb).Ok);
  const std::string bad = dir.File("bad.jpg");
  // Three bytes make only the start of a JPEG, so decoding fails partway rather than at opening.
  test::WriteFileBytes(bad, {0xFF, 0xD8, 0xFF});
  const ThumbnailRead broken = ReadThumbnail(bad, 0, thumb);
  EXPECT_FALSE(broken.Ok);
  EXPECT_FALSE(broken.Cancelled);
  EXPECT_TRUE(thumb.IsEmpty());

  test::JpegOptions jpeg;
  jpeg.width = 640;
  jpeg.height = 480;
  const std::string good = dir.File("good.jpg");
  test::WriteFileBytes(good, test::MakeJpeg(jpeg));
  // With the stop flag already set, the read ends as cancelled and not as an ordinary failure, so
  // a caller can tell the two apart.
  std::atomic<bool> stop{true};
  const ThumbnailRead stopped = ReadThumbnail(good, 0, thumb, &stop);
  EXPECT_FALSE(stopped.Ok);
  EXPECT_TRUE(stopped.Cancelled);
}

}  // namespace
}  // namespace pictavo
