#include <gtest/gtest.h>
#include <tiffio.h>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A small linear-sensor DNG: an RGGB colour filter array of 16-bit samples,
// brightest in the red photosites, written with libtiff.
Bytes MakeDng(const std::string& path, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tif, TIFFTAG_MAKE, "Pictavo");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test");
  const uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\0\1\1\2");
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Pictavo Test");
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  const uint32_t white = 4095;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = (y % 2 == 0 && x % 2 == 0) ? 3000 : 300;
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  return ReadFileBytes(path);
}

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
    params.RawHalfSize = half;
    ASSERT_TRUE(ReadFrame(*reader, dng, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), half ? 32 : 64);
    EXPECT_EQ(bitmap.Height(), half ? 24 : 48);
    EXPECT_EQ(params.SourceWidth, 64);
    EXPECT_EQ(params.SourceHeight, 48);
    const Rgb c = PixelAt(bitmap, 10, 10);
    EXPECT_GT(c.r, c.g + 50) << c;
    EXPECT_GT(c.r, c.b + 50) << c;
  }
}

TEST(CameraRawReader, DamagedFilesFail) {
  TempDir dir;
  const Bytes dng = MakeDng(dir.File("red.dng"), 64, 48);
  std::vector<Bytes> bad;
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
