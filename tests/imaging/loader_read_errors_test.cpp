/*
 * Checks that every failed load reports a ReadFailure reason, both through LoadImageFile and
 * through a FrameCursor built with the same settings. It also checks that the open error quotes
 * the absolute path. Each damaged input is a valid file from the test helpers with its end cut
 * off, so its format is still recognised but its data stops early.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "imaging/image_reader.h"
#include "support/formats_test_util.h"
#include "support/loading_checks.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

Bytes SmallPng() {
  PngOptions o;
  o.width = 6;
  o.height = 4;
  o.sample = [](int x, int y, int c) { return static_cast<uint16_t>(x * 40 + y * 3 + c); };
  return MakePng(o);
}

Bytes TwoPageTiff() {
  TiffPage p;
  p.width = 4;
  p.height = 3;
  p.sample = [](int x, int, int c) { return static_cast<uint16_t>(x * 20 + c); };
  return MakeTiff({p, p});
}

// Every failure of a load says which failure it was.
TEST(LoaderReadErrors, EachFailureHasItsReason) {
  TempDir dir;
  const Bytes png = SmallPng();
  WriteFileBytes(dir.File("a.png"), png);
  // Half of a valid PNG keeps the signature, so the expected reason is Damaged rather than
  // NotRecognised.
  WriteFileBytes(dir.File("cut.png"), Bytes(png.begin(), png.begin() + png.size() / 2));
  JpegOptions jpegOptions;
  const Bytes jpeg = MakeJpeg(jpegOptions);
  WriteFileBytes(dir.File("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  GifFrame frame;
  frame.index = [](int x, int y) { return static_cast<uint8_t>((x + y) % 2); };
  const Bytes gif = MakeGif(4, 4, {0, 0, 0, 255, 255, 255}, {frame});
  // Only the last 6 bytes go, so the header survives and the file is still taken for a GIF.
  WriteFileBytes(dir.File("cut.gif"), Bytes(gif.begin(), gif.end() - 6));
  WriteFileBytes(dir.File("notes.jpg"), FromText("hello, this is text\n"));
  WriteFileBytes(dir.File("notes.xyz"), FromText("hello, this is text\n"));
  WriteFileBytes(dir.File("empty.png"), {});
  WriteFileBytes(dir.File("pages.tif"), TwoPageTiff());
  // Set before any load starts, so the cancelled case fails at once without another thread setting
  // the flag.
  std::atomic<bool> cancelled{true};

  struct Case {
    const char* name;
    int frame;
    uint64_t maxPixels;
    const std::atomic<bool>* cancel;
    ReadFailure reason;
  };
  // The 6 × 4 PNG has 24 pixels, so a cap of 23 gives TooLarge. pages.tif has two pages, so frame
  // 2 is one past the last.
  const Case cases[] = {
      {"absent.png", 0, kDefaultMaxPixels, nullptr, ReadFailure::CannotOpen},
      {"notes.jpg", 0, kDefaultMaxPixels, nullptr, ReadFailure::NotRecognised},
      {"notes.xyz", 0, kDefaultMaxPixels, nullptr, ReadFailure::NotRecognised},
      {"empty.png", 0, kDefaultMaxPixels, nullptr, ReadFailure::Damaged},
      {"cut.png", 0, kDefaultMaxPixels, nullptr, ReadFailure::Damaged},
      {"cut.jpg", 0, kDefaultMaxPixels, nullptr, ReadFailure::Damaged},
      {"cut.gif", 0, kDefaultMaxPixels, nullptr, ReadFailure::Damaged},
      {"a.png", 0, 23, nullptr, ReadFailure::TooLarge},
      {"pages.tif", 2, kDefaultMaxPixels, nullptr, ReadFailure::NoSuchFrame},
      {"a.png", 0, kDefaultMaxPixels, &cancelled, ReadFailure::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + ReadFailureText(c.reason));
    LoaderSettings settings;
    settings.MaxPixels = c.maxPixels;
    settings.Cancel = c.cancel;
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = c.frame;
    const auto error = LoadImageFile(bitmap, dir.File(c.name), params, true, settings);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Reason, c.reason) << error->Detail;
    // A damaged file keeps the decoding library's (or the loader's) words.
    if (c.reason == ReadFailure::Damaged) {
      EXPECT_FALSE(error->Detail.empty());
    }
    // The frame cursor must report the same reason as the one-shot load for every case, including
    // the missing frame and the cancel flag.
    FrameCursor cursor(settings);
    const auto inOrder = cursor.Load(bitmap, dir.File(c.name), params);
    ASSERT_TRUE(inOrder);
    EXPECT_EQ(inOrder->Reason, c.reason) << inOrder->Detail;
  }
}

// The open error names the file by its full name, whatever the caller
// passed.
TEST(LoaderReadErrors, OpenErrorNamesTheFullFileName) {
  TempDir dir;
  char previous[4096];
  // The working directory is shared by the whole process. It is saved here so the relative path
  // below resolves inside the temporary folder and can be restored afterwards.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  Bitmap bitmap;
  ImageParams params;
  // No sub folder exists. The expected detail is the temporary folder plus absent.png in quotes,
  // so the ./ and sub/.. parts must be gone from the name.
  const auto error = LoadImageFile(bitmap, "./sub/../absent.png", params, true);
  // Restored before any assertion can return early, so a failing check does not leave later tests
  // running in the temporary folder.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(error);
  EXPECT_NE(error->Detail.find("\"" + dir.Path() + "/absent.png\""), std::string::npos)
      << error->Detail;
}

}  // namespace
}  // namespace pictavo::test
