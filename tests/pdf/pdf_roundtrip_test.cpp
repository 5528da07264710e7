#include <gtest/gtest.h>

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
  const bool jpeg = p.format == PixelFormat::pf24RGB && p.code == 4;
  Bitmap bitmap;
  const int height = 23;
  if (p.format == PixelFormat::pf1g) {
    test::FillOneBit(bitmap, p.width, height);
  } else {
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
  ProgressRecord progress;
  builder.AddBitmap(p.width * 2, -1, 20, 20, bitmap, 0, 1, params, progress);
  const std::string path = dir.File("roundtrip.pdf");
  test::SaveAndCheck(builder, path);

  const std::vector<test::DecodedImage> images = test::ExtractImages(path, dir.Path());
  const bool hasMask = p.alpha && p.format != PixelFormat::pf1g;
  ASSERT_EQ(images.size(), hasMask ? 2u : 1u);
  const test::DecodedImage expected = test::Expected(bitmap);
  const test::DecodedImage& image = images[0];
  ASSERT_EQ(image.width, expected.width);
  ASSERT_EQ(image.height, expected.height);
  ASSERT_EQ(image.channels, expected.channels);
  if (jpeg) {
    EXPECT_GE(test::Psnr(image, expected), 40.0);
  } else {
    EXPECT_TRUE(image.pixels == expected.pixels);
  }
  if (hasMask) EXPECT_TRUE(images[1].pixels == test::ExpectedAlpha(bitmap).pixels);
}

std::vector<RoundTrip> AllCases() {
  std::vector<RoundTrip> cases;
  for (PixelFormat format : {PixelFormat::pf1g, PixelFormat::pf24RGB}) {
    for (bool alpha : {false, true}) {
      for (int code = 0; code <= 5; ++code) {
        for (int width : {1, 37, 64}) cases.push_back({format, alpha, code, width});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllCodes, PdfRoundTrip, testing::ValuesIn(AllCases()), Name);

}  // namespace
}  // namespace pictavo
