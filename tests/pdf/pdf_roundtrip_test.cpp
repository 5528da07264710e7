/*
 * Round-trip tests that build a one-page PDF holding one generated bitmap, save it through
 * SaveAndCheck, and use pdfimages via ExtractImages to compare what comes back with what went in.
 * Lossless codes are compared byte for byte and JPEG by PSNR. A second test checks that a JPEG
 * written with JpegColorSpace 1 is tagged DeviceGray and decodes to the luma of the colour input.
 * Both skip when pdfimages is not installed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "codecs/progress_record.h"
#include "imaging/image_params.h"
#include "pdf/pdf_builder.h"
#include "pdf_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

struct RoundTrip {
  PixelFormat format;
  bool alpha;
  int code;
  int width;
};

// Builds the case suffix; for example pf24RGB, alpha true, code 4, width 37 gives
// "rgbAlphaCode4W37", and each AllCases combination gets a distinct name.
std::string Name(const testing::TestParamInfo<RoundTrip>& info) {
  const RoundTrip& p = info.param;
  return std::string(p.format == PixelFormat::pf1g ? "bw" : "rgb") + (p.alpha ? "Alpha" : "") +
         "Code" + std::to_string(p.code) + "W" + std::to_string(p.width);
}

class PdfRoundTrip : public testing::TestWithParam<RoundTrip> {};

// What independent decoders extract from the file is the bitmap itself
// (JPEG: close to it), and the soft mask is the alpha channel.
TEST_P(PdfRoundTrip, DecodersSeeTheBitmap) {
  if (!test::ToolAvailable("pdfimages")) GTEST_SKIP() << "pdfimages missing";
  const RoundTrip& p = GetParam();
  // Code 4 is judged lossily only for colour bitmaps; a pf1g bitmap with code 4 still takes the
  // exact comparison below.
  const bool jpeg = p.format == PixelFormat::pf24RGB && p.code == 4;
  Bitmap bitmap;
  const int height = 23;
  if (p.format == PixelFormat::pf1g) {
    test::FillOneBit(bitmap, p.width, height);
  } else {
    // JPEG cases get the smooth gradient because they are judged by PSNR rather than equality.
    test::FillColor(bitmap, p.width, height, jpeg);
  }
  if (p.alpha) test::AddAlphaRamp(bitmap);

  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.Path());
  builder.AddPage(300, 300);
  ImageParams params;
  params.PdfCompression = static_cast<uint8_t>(p.code);
  params.JpegQuality = 95;
  params.JpegSampling = 2;  // no chroma subsampling: the test is about the PDF path
  ProgressRecord progress;
  builder.AddBitmap(p.width * 2, -1, 20, 20, bitmap, 0, 1, params, progress);
  const std::string path = dir.File("roundtrip.pdf");
  test::SaveAndCheck(builder, path);

  const std::vector<test::DecodedImage> images = test::ExtractImages(path, dir.Path());
  // A 1-bit bitmap with alpha is expected to yield no soft mask, so only colour bitmaps with alpha
  // produce a second extracted image.
  const bool hasMask = p.alpha && p.format != PixelFormat::pf1g;
  ASSERT_EQ(images.size(), hasMask ? 2u : 1u);
  // The JPEG encoder draws a transparent bitmap onto white; the soft mask
  // still carries the alpha.
  const test::DecodedImage expected =
      jpeg && p.alpha ? test::FlattenedOnWhite(bitmap) : test::Expected(bitmap);
  const test::DecodedImage& image = images[0];
  ASSERT_EQ(image.width, expected.width);
  ASSERT_EQ(image.height, expected.height);
  ASSERT_EQ(image.channels, expected.channels);
  if (jpeg) {
    EXPECT_GE(test::Psnr(image, expected), 40.0);
  } else {
    EXPECT_TRUE(image.pixels == expected.pixels);
  }
  if (hasMask) {
    EXPECT_TRUE(images[1].pixels == test::ExpectedAlpha(bitmap).pixels);
  }
}

TEST(PdfRoundTripGray, GrayJpegIsDeviceGray) {
  if (!test::ToolAvailable("pdfimages")) GTEST_SKIP() << "pdfimages missing";
  Bitmap bitmap;
  test::FillColor(bitmap, 45, 30, true);
  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.Path());
  builder.AddPage(200, 200);
  ImageParams params;
  params.PdfCompression = 4;
  params.JpegColorSpace = 1;
  params.JpegQuality = 95;
  ProgressRecord progress;
  builder.AddBitmap(0, 0, 0, 0, bitmap, 0, 1, params, progress);
  const std::string path = dir.File("gray.pdf");
  test::SaveAndCheck(builder, path);
  // Matches the dictionary text literally, so Filter and ColorSpace must appear next to each other
  // in this order, each followed by a single newline.
  EXPECT_NE(test::ReadFileText(path).find("/Filter /DCTDecode\n/ColorSpace /DeviceGray\n"),
            std::string::npos);
  const auto images = test::ExtractImages(path, dir.Path());
  ASSERT_EQ(images.size(), 1u);
  const test::DecodedImage rgb = test::Expected(bitmap);
  test::DecodedImage luma{rgb.width, rgb.height, 1, {}};
  // Reference gray uses the 0.299/0.587/0.114 luma weights, rounded; pure red 255,0,0 gives 76.
  for (size_t i = 0; i < rgb.pixels.size(); i += 3) {
    luma.pixels.push_back(static_cast<uint8_t>(std::lround(
        0.299 * rgb.pixels[i] + 0.587 * rgb.pixels[i + 1] + 0.114 * rgb.pixels[i + 2])));
  }
  EXPECT_GE(test::Psnr(images[0], luma), 40.0);
}

// 2 formats x 2 alpha settings x codes 0..6 x 3 widths gives 84 cases; widths 1 and 37 leave a
// partly used last byte in 1-bit rows.
std::vector<RoundTrip> AllCases() {
  std::vector<RoundTrip> cases;
  for (PixelFormat format : {PixelFormat::pf1g, PixelFormat::pf24RGB}) {
    for (bool alpha : {false, true}) {
      for (int code = 0; code <= 6; ++code) {
        for (int width : {1, 37, 64}) cases.push_back({format, alpha, code, width});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllCodes, PdfRoundTrip, testing::ValuesIn(AllCases()), Name);

}  // namespace
}  // namespace pictavo
