/*
 * Checks file-level reading: how a reader is chosen from the extension and then the content, and
 * what ReadImageFile returns or throws for files it cannot read. It also covers page selection in
 * multi-page TIFFs, the parameters a read writes back, frame counting and the pixel cap in
 * LoaderSettings. Each test writes its inputs into a TempDir with the support helpers and reads
 * them back by path.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "base/error.h"
#include "imaging/image_reader.h"
#include "support/loading_checks.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using namespace test;

Bytes SmallPng() {
  PngOptions o;
  o.width = 6;
  o.height = 4;
  o.sample = [](int x, int y, int c) { return static_cast<uint16_t>(x * 40 + y * 3 + c); };
  return MakePng(o);
}

Bytes SmallJpeg() {
  JpegOptions o;
  o.width = 24;
  o.height = 16;
  return MakeJpeg(o);
}

// A uniform single-channel page 5 rows high. Level becomes every pixel's gray value, so the RGB
// read back is that level repeated in three bytes.
TiffPage GrayPage(int width, uint16_t level) {
  TiffPage p;
  p.width = width;
  p.height = 5;
  p.samplesPerPixel = 1;
  p.photometric = PHOTOMETRIC_MINISBLACK;
  p.sample = [level](int, int, int) { return level; };
  return p;
}

// Which attempt reads a file: by its name, else by its content.
TEST(LoaderRead, FirstByExtensionThenByContent) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
    int width;
  };
  // Names whose extension is wrong, unknown or missing still load by content, and clip.avi does
  // too. Text and an empty file fail whatever their extension.
  const Case cases[] = {
      {"jpeg-named-as.png", SmallJpeg(), true, 24},
      {"png-with-unknown.extension", SmallPng(), true, 6},
      {"png-without-extension", SmallPng(), true, 6},
      {"png-named-as.gif", SmallPng(), true, 6},
      {"notes.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, false, 0},
      {"empty.png", Bytes{}, false, 0},
      {"clip.avi", SmallPng(), true, 6},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File(c.name), c.bytes);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_EQ(ReadImageFile(bitmap, dir.File(c.name), params, true), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(bitmap.Width(), c.width) << c.name;
    }
  }
}

TEST(LoaderRead, WithoutCheckUnknownOnlyTheExtensionDecides) {
  TempDir dir;
  WriteFileBytes(dir.File("a.png"), SmallJpeg());
  Bitmap bitmap;
  ImageParams params;
  // With the content check off, the .png extension alone picks the PNG reader, which cannot read
  // JPEG data. The same call with the check on succeeds.
  EXPECT_FALSE(ReadImageFile(bitmap, dir.File("a.png"), params, false));
  EXPECT_TRUE(ReadImageFile(bitmap, dir.File("a.png"), params, true));
}

TEST(LoaderRead, UnopenableFileRaisesTheOpenError) {
  TempDir dir;
  const std::string missing = dir.File("missing.png");
  Bitmap bitmap;
  ImageParams params;
  try {
    ReadImageFile(bitmap, missing, params, true);
    // Reached only if the missing file did not throw: an unopenable file is reported as a
    // FileError, not as a false return.
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(FrameCount(missing), FileError);
  if (geteuid() != 0) {  // root reads everything
    const std::string locked = dir.File("locked.png");
    WriteFileBytes(locked, SmallPng());
    // Mode 0 removes every permission, so the open fails even though the file exists.
    chmod(locked.c_str(), 0);
    EXPECT_THROW(ReadImageFile(bitmap, locked, params, true), FileError);
  }
}

TEST(LoaderRead, FoldersAndPipesArePlainFailures) {
  TempDir dir;
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A folder and a FIFO can both be named yet are not image files. Both must give false, neither
  // throwing nor waiting on the pipe.
  for (const std::string& path : {dir.Path(), pipe}) {
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadImageFile(bitmap, path, params, true)) << path;
  }
  EXPECT_EQ(FrameCount(dir.Path()), 0);
  // No bytes to test: the extension decides the count, and nothing waits.
  EXPECT_EQ(FrameCount(pipe), 1);
}

TEST(LoaderRead, FrameIndexPicksThePage) {
  TempDir dir;
  const std::string path = dir.File("three.tif");
  WriteFileBytes(path, MakeTiff({GrayPage(3, 10), GrayPage(4, 20), GrayPage(5, 30)}));
  EXPECT_EQ(FrameCount(path), 3);
  for (int frame = 0; frame < 4; ++frame) {
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    const bool ok = ReadImageFile(bitmap, path, params, true);
    EXPECT_EQ(ok, frame < 3) << frame;
    if (!ok) continue;
    EXPECT_EQ(bitmap.Width(), 3 + frame);
    // The page levels are 10, 20 and 30, so frame 1 reads 0x141414, which is 0x0A0A0A × 2.
    EXPECT_EQ(Rgb(bitmap, 0, 0), 0x0A0A0Au * (frame + 1));
    EXPECT_EQ(params.SourceWidth, 3 + frame);
  }
}

TEST(LoaderRead, ParametersComeBackWithWhatTheReaderFound) {
  TempDir dir;
  JpegOptions o;
  o.width = 4000;
  o.height = 3000;
  o.quality = 20;
  // With density unit 1, the 150 and 75 come back unchanged as DpiX and DpiY.
  o.densityUnit = 1;
  o.densityX = 150;
  o.densityY = 75;
  o.sample = [](int x, int, int) { return static_cast<uint8_t>(x / 16); };
  const std::string path = dir.File("big.jpg");
  WriteFileBytes(path, MakeJpeg(o));
  Bitmap bitmap;
  ImageParams params;
  // The hint asks for 500 × 500, and the read returns 1000 × 750, a quarter of 4000 × 3000. That
  // size is written back into the hint fields, while SourceWidth and SourceHeight keep the file's
  // size.
  params.SizeHintWidth = params.SizeHintHeight = 500;
  params.JpegReduction = 0;
  params.JpegDctMethod = 1;
  ASSERT_TRUE(ReadImageFile(bitmap, path, params, true));
  EXPECT_EQ(bitmap.Width(), 1000);
  EXPECT_EQ(bitmap.Height(), 750);
  EXPECT_EQ(params.SizeHintWidth, 1000);
  EXPECT_EQ(params.SizeHintHeight, 750);
  EXPECT_EQ(params.SourceWidth, 4000);
  EXPECT_EQ(params.SourceHeight, 3000);
  EXPECT_EQ(params.DpiX, 150);
  EXPECT_EQ(params.DpiY, 75);
}

TEST(LoaderRead, AFailedFirstAttemptLeavesNothingForTheSecond) {
  // A TIFF named .png: the PNG reader fails, the TIFF reader reads it; the
  // parameters show only what the TIFF reader found.
  TempDir dir;
  TiffPage page = GrayPage(7, 99);
  // The dpi and width differ from any default, so a leftover from the failed PNG attempt would
  // show in params.
  page.dpi = 200;
  const std::string path = dir.File("tiff-named-as.png");
  WriteFileBytes(path, MakeTiff({page}));
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadImageFile(bitmap, path, params, true));
  EXPECT_EQ(params.DpiX, 200);
  EXPECT_EQ(params.SourceWidth, 7);
}

TEST(LoaderRead, FrameCounts) {
  TempDir dir;
  // Twelve default frames, each drawing alternate columns in palette entries 0 and 1.
  std::vector<GifFrame> frames(12);
  for (auto& f : frames) f.index = [](int x, int) { return static_cast<uint8_t>(x & 1); };
  struct Case {
    const char* name;
    Bytes bytes;
    int frames;
  };
  // broken.gif stops after 15 header bytes with no frame, so it counts 0, while twelve.gif counts
  // every frame.
  const Case cases[] = {
      {"twelve.gif", MakeGif(4, 4, {0, 0, 0, 255, 0, 0}, frames), 12},
      {"photo.jpg", SmallJpeg(), 1},
      {"image.png", SmallPng(), 1},
      {"unknown.xyz", Bytes{'n', 'o', 'p', 'e', '.', '.', '.', '.'}, 0},
      {"empty.xyz", Bytes{}, 0},
      // An unrecognised content counts by its extension's format.
      {"notes.jpg", Bytes{'n', 'o', 'p', 'e'}, 1},
      {"broken.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File(c.name), c.bytes);
    EXPECT_EQ(FrameCount(dir.File(c.name)), c.frames) << c.name;
  }
}

TEST(LoaderRead, PixelLimitIsALoaderSetting) {
  TempDir dir;
  WriteFileBytes(dir.File("a.png"), SmallPng());
  Bitmap bitmap;
  ImageParams params;
  LoaderSettings tight;
  tight.MaxPixels = 23;  // the image has 24
  EXPECT_FALSE(ReadImageFile(bitmap, dir.File("a.png"), params, true, tight));
  tight.MaxPixels = 24;
  EXPECT_TRUE(ReadImageFile(bitmap, dir.File("a.png"), params, true, tight));
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

// Reads an RGBA PNG and then a JPEG into the same Bitmap. The JPEG load must leave no alpha
// channel behind from the first load.
TEST(LoaderRead, AReusedBitmapLosesItsOldAlpha) {
  test::TempDir dir;
  test::PngOptions o;
  o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  o.width = 24;
  o.height = 16;
  // Alpha sample 0 everywhere and colour samples 9, so the first load certainly has alpha.
  o.sample = [](int, int, int c) { return static_cast<uint16_t>(c == 3 ? 0 : 9); };
  test::WriteFileBytes(dir.File("alpha.png"), test::MakePng(o));
  test::WriteFileBytes(dir.File("photo.jpg"), SmallJpeg());
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadImageFile(bitmap, dir.File("alpha.png"), params, true));
  ASSERT_TRUE(bitmap.HasAlpha());
  ASSERT_TRUE(ReadImageFile(bitmap, dir.File("photo.jpg"), params, true));
  EXPECT_FALSE(bitmap.HasAlpha());
}

}  // namespace
}  // namespace pictavo
