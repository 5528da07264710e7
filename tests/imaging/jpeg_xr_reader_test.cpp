/*
 * Tests the JPEG XR reader on files made at run time by the JxrEncApp command-line encoder from
 * PPM or PGM bytes built here, and skips when that tool is absent. The colour and gray/16-bit
 * tests check sizes and sampled pixels against the function that generated them. The damage tests
 * check that cut, altered or foreign bytes, and a file that stops jxrlib, are refused rather than
 * loaded.
 */
#include <gtest/gtest.h>

#include "imaging/readers/isolated_run.h"
#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A binary PPM of width x height whose pixel (x, y) is colour(x, y).
Bytes MakePpm(int width, int height, const std::function<Rgb(int, int)>& colour) {
  // P6 header with maxval 255, then one R, G, B byte triple per pixel in row order.
  Bytes b = FromText("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      b.insert(b.end(), {c.r, c.g, c.b});
    }
  }
  return b;
}

// Encodes losslessly with the jxrlib command-line encoder.
Bytes EncodeJxr(const TempDir& dir, const Bytes& ppm) {
  const std::string in = dir.File("in.pnm"), out = dir.File("out.jxr");
  WriteFileBytes(in, ppm);
  const CommandResult r =
      RunCommand("JxrEncApp -i " + ShellQuote(in) + " -o " + ShellQuote(out) + " -q 1");
  if (r.exitCode != 0) return {};
  return ReadFileBytes(out);
}

TEST(JpegXrReader, DecodesColourLosslessly) {
  if (!ToolAvailable("JxrEncApp")) GTEST_SKIP() << "JxrEncApp is not installed";
  TempDir dir;
  const auto colour = [](int x, int y) {
    // x * 8 and y * 8 stay below 256 on the 20 x 12 image; for example (19, 11) gives (152, 88,
    // 200).
    return Rgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(200)};
  };
  const Bytes jxr = EncodeJxr(dir, MakePpm(20, 12, colour));
  ASSERT_FALSE(jxr.empty());
  auto reader = MakeJpegXrReader();
  EXPECT_EQ(reader->FrameCount(View(jxr)), 1);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*reader, jxr, bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(bitmap.Width(), 20);
  EXPECT_EQ(bitmap.Height(), 12);
  EXPECT_EQ(params.SourceWidth, 20);
  for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {7, 11}})
    EXPECT_EQ(PixelAt(bitmap, x, y), colour(x, y));
  EXPECT_FALSE(bitmap.HasAlpha());
  // The file has one frame, so frame index 1 fails.
  EXPECT_FALSE(ReadFrame(*reader, jxr, bitmap, params, 1));
}

// Binary PGM or PPM with 8 or 16 bits a sample; sample (x, y, c) is value(x, y, c) * 257
// at 16 bits, so the top byte is value(x, y, c).
Bytes MakePnm(int width, int height, bool colour, bool deep,
              const std::function<uint8_t(int, int, int)>& value) {
  // P5 is used for one sample per pixel and P6 for three; maxval 65535 switches to two bytes per
  // sample.
  Bytes b = FromText(std::string(colour ? "P6\n" : "P5\n") + std::to_string(width) + " " +
                     std::to_string(height) + (deep ? "\n65535\n" : "\n255\n"));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < (colour ? 3 : 1); ++c) {
        const uint8_t v = value(x, y, c);
        b.push_back(v);
        // Writing v twice gives the 16-bit value v * 257; for example 0x80 becomes 0x8080, whose
        // top byte is v again.
        if (deep) b.push_back(v);
      }
  return b;
}

TEST(JpegXrReader, GrayAndSixteenBitFramesAreConverted) {
  if (!ToolAvailable("JxrEncApp")) GTEST_SKIP() << "JxrEncApp is not installed";
  TempDir dir;
  const auto value = [](int x, int y, int c) {
    return static_cast<uint8_t>(x * 9 + y * 5 + c * 60);
  };
  struct Case {
    const char* name;
    bool colour, deep;
  };
  for (const Case& c :
       {Case{"gray 8", false, false}, Case{"gray 16", false, true}, Case{"rgb 16", true, true}}) {
    SCOPED_TRACE(c.name);
    const Bytes jxr = EncodeJxr(dir, MakePnm(24, 16, c.colour, c.deep, value));
    ASSERT_FALSE(jxr.empty());
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeJpegXrReader(), jxr, bitmap, params));
    EXPECT_EQ(bitmap.Width(), 24);
    EXPECT_EQ(bitmap.Height(), 16);
    for (auto [x, y] : {std::pair{0, 0}, {23, 0}, {11, 15}}) {
      // Gray frames must come out with equal red, green and blue.
      const Rgb expected = c.colour ? Rgb{value(x, y, 0), value(x, y, 1), value(x, y, 2)}
                                    : Rgb{value(x, y, 0), value(x, y, 0), value(x, y, 0)};
      EXPECT_EQ(PixelAt(bitmap, x, y), expected) << x << "," << y;
    }
  }
}

TEST(JpegXrReader, DamagedFilesFail) {
  if (!ToolAvailable("JxrEncApp")) GTEST_SKIP() << "JxrEncApp is not installed";
  TempDir dir;
  const Bytes good =
      EncodeJxr(dir, MakePpm(64, 64, [](int x, int y) {
                  return Rgb{static_cast<uint8_t>(x * y), static_cast<uint8_t>(x ^ y),
                             static_cast<uint8_t>(x + y)};
                }));
  ASSERT_FALSE(good.empty());
  std::vector<Bytes> bad;
  // The bad inputs are the first 40 bytes, the first half, the good file with byte 2 changed, and
  // 100 letters x.
  bad.emplace_back(good.begin(), good.begin() + 40);
  bad.emplace_back(good.begin(), good.begin() + good.size() / 2);
  Bytes magic = good;
  magic[2] = 0x42;
  bad.push_back(magic);
  bad.push_back(FromText(std::string(100, 'x')));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeJpegXrReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // With a last argument of 64 * 64 - 1, one less than the frame's pixel count, even the good file
  // fails.
  EXPECT_FALSE(ReadFrame(*MakeJpegXrReader(), good, bitmap, params, 0, 64 * 64 - 1));
}

TEST(JpegXrReader, FileThatStopsTheDecoderFailsPlainly) {
  // Runs only when decoders run outside the process, where a decoder that ends its own process can
  // be reported as a failure.
  if (!formats::DecodersRunIsolated()) GTEST_SKIP() << "this build decodes in-process";
  // jxrlib ends its process with a failed assertion on this directory entry.
  const Bytes file =
      ReadFileBytes(PICTAVO_TEST_REGRESS_DIR "/jpeg_xr/assert_in_directory_entry.jxr");
  ASSERT_FALSE(file.empty());
  // Counting frames must give 0, and reading must return false.
  EXPECT_EQ(MakeJpegXrReader()->FrameCount(View(file)), 0);
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeJpegXrReader(), file, bitmap, params));
}

}  // namespace
}  // namespace pictavo::test
