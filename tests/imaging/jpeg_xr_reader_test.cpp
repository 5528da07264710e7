#include <gtest/gtest.h>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A binary PPM of width x height whose pixel (x, y) is colour(x, y).
Bytes MakePpm(int width, int height, const std::function<Rgb(int, int)>& colour) {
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
  EXPECT_FALSE(ReadFrame(*reader, jxr, bitmap, params, 1));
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
  EXPECT_FALSE(ReadFrame(*MakeJpegXrReader(), good, bitmap, params, 0, 64 * 64 - 1));
}

TEST(JpegXrReader, FileThatStopsTheDecoderFailsPlainly) {
  // jxrlib ends its process with a failed assertion on this directory entry.
  const Bytes file =
      ReadFileBytes(PICTAVO_TEST_REGRESS_DIR "/jpeg_xr/assert_in_directory_entry.jxr");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(MakeJpegXrReader()->FrameCount(View(file)), 0);
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeJpegXrReader(), file, bitmap, params));
}

}  // namespace
}  // namespace pictavo::test
