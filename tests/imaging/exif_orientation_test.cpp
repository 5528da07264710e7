/*
 * Tests turning a decoded bitmap upright by an EXIF orientation value, and reading that value from
 * files. ApplyOrientation is compared pixel by pixel with test::ExifUprightPosition for every tag
 * value and three pixel formats, alpha included. It is also tried with out-of-range values and a
 * failed allocation. StoredOrientation reads JPEG, TIFF and WebP files written to a temporary
 * directory, and TiffOrientation reads raw EXIF blocks. In both, an absent, out-of-range or
 * unreadable tag reads as 1.
 */
#include "imaging/exif_orientation.h"

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <string>
#include <vector>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::Bytes;

TEST(ApplyOrientation, EachOrientationPutsEveryPixelWhereTheTagSays) {
  constexpr int kW = 5, kH = 3;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    for (const PixelFormat format : {PixelFormat::pf8g, PixelFormat::pf24RGB, PixelFormat::pf1g}) {
      Bitmap bitmap;
      ASSERT_TRUE(bitmap.Allocate(kW, kH, format));
      const int bytes = bitmap.BitsPerPixel() / 8;
      // Each byte pixel gets a distinct value, at most 4 * 16 + 2 + 1 = 67, so a misplaced pixel
      // cannot match. Bilevel pixels follow their own bit pattern.
      auto value = [](int x, int y) { return static_cast<uint8_t>(x * 16 + y + 1); };
      auto bit = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
      for (int y = 0; y < kH; ++y) {
        // Rows are cleared first because bilevel pixels are only ORed in, most significant bit
        // first.
        std::fill(bitmap.Row(y), bitmap.Row(y) + bitmap.RowLength(), 0);
        for (int x = 0; x < kW; ++x) {
          if (format == PixelFormat::pf1g) {
            if (bit(x, y)) bitmap.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          } else {
            for (int b = 0; b < bytes; ++b) bitmap.Row(y)[x * bytes + b] = value(x, y) + b;
          }
        }
      }
      // The one alpha value at stored (4, 2) must land where the same turn puts that pixel. This
      // is checked after the loop.
      bitmap.AlphaChannel().Row(2)[4] = 77;  // marks one stored corner
      ASSERT_TRUE(ApplyOrientation(bitmap, orientation));
      // Tags 5 to 8 transpose the image, so width and height trade places.
      const bool swapped = orientation >= 5;
      ASSERT_EQ(bitmap.Width(), swapped ? kH : kW);
      ASSERT_EQ(bitmap.Height(), swapped ? kW : kH);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          int ux = 0, uy = 0;
          test::ExifUprightPosition(orientation, kW, kH, x, y, ux, uy);
          const uint8_t* row = bitmap.Row(uy);
          if (format == PixelFormat::pf1g) {
            EXPECT_EQ((row[ux >> 3] & (0x80 >> (ux & 7))) != 0, bit(x, y)) << x << "," << y;
          } else {
            EXPECT_EQ(row[ux * bytes], value(x, y)) << x << "," << y;
          }
        }
      }
      int ux = 0, uy = 0;
      test::ExifUprightPosition(orientation, kW, kH, 4, 2, ux, uy);
      ASSERT_TRUE(bitmap.HasAlpha());
      EXPECT_EQ(bitmap.AlphaChannelIfAny()->Row(uy)[ux], 77);
    }
  }
}

// Zero, negative and above-8 values succeed like 1, leaving size and pixels untouched.
TEST(ApplyOrientation, ValuesOutsideTheTagsRangeChangeNothing) {
  for (const int orientation : {0, 1, 9, -3}) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(4, 2, PixelFormat::pf8g));
    bitmap.Row(0)[0] = 9;
    EXPECT_TRUE(ApplyOrientation(bitmap, orientation));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Row(0)[0], 9);
  }
}

// With the pixel store made to fail, the turn reports false and keeps the old dimensions. The
// failure is switched off right after the call.
TEST(ApplyOrientation, OutOfMemoryLeavesTheBitmapAsItWas) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(4, 2, PixelFormat::pf8g));
  FailPixelStoreForTesting(1);
  EXPECT_FALSE(ApplyOrientation(bitmap, 6));
  FailPixelStoreForTesting(0);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 2);
}

// Encodes a black 4 x 4 lossless image with a 12-byte row stride, then muxes the given bytes in as
// an EXIF chunk. A copy_data of 1 makes the mux keep its own copy, so the encoder output can be
// freed right after WebPMuxSetImage.
Bytes WebpWithExif(const Bytes& exif) {
  const uint8_t rgb[4 * 4 * 3] = {};
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGB(rgb, 4, 4, 12, &encoded);
  std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), WebPMuxDelete);
  const WebPData image{encoded, size};
  WebPMuxSetImage(mux.get(), &image, 1);
  WebPFree(encoded);
  const WebPData exifData{exif.data(), exif.size()};
  WebPMuxSetChunk(mux.get(), "EXIF", &exifData, 1);
  WebPData out;
  WebPDataInit(&out);
  WebPMuxAssemble(mux.get(), &out);
  Bytes file(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  return file;
}

TEST(StoredOrientation, ReadFromJpegTiffAndWebpHeaders) {
  test::TempDir dir;
  struct Case {
    const char* name;
    Bytes file;
    int frame;
    int expected;
  };
  std::vector<Case> cases;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    test::JpegOptions jpeg;
    jpeg.exif = test::ExifWithOrientation(orientation, orientation % 2 == 0);
    cases.push_back({"jpeg", test::MakeJpeg(jpeg), 0, orientation});
  }
  test::JpegOptions outOfRange;
  outOfRange.exif = test::ExifWithOrientation(9);
  cases.push_back({"jpeg tag 9", test::MakeJpeg(outOfRange), 0, 1});
  cases.push_back({"jpeg without exif", test::MakeJpeg({}), 0, 1});
  test::TiffPage upright;
  upright.sample = [](int x, int y, int c) { return static_cast<uint16_t>(x + y + c); };
  test::TiffPage turned = upright;
  turned.orientation = 6;
  const Bytes tiff = test::MakeTiff({upright, turned});
  cases.push_back({"tiff page 1", tiff, 0, 1});
  cases.push_back({"tiff page 2", tiff, 1, 6});
  cases.push_back({"tiff page 3 missing", tiff, 2, 1});
  cases.push_back({"webp", WebpWithExif(test::ExifWithOrientation(8)), 0, 8});
  // The same value must be found whether or not the WebP EXIF chunk starts with an Exif marker and
  // two zero bytes.
  Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes block = test::ExifWithOrientation(3, true);
  prefixed.insert(prefixed.end(), block.begin(), block.end());
  cases.push_back({"webp with Exif prefix", WebpWithExif(prefixed), 0, 3});
  Bytes cut = test::MakeJpeg({});
  cut.resize(3);
  cases.push_back({"jpeg cut short", cut, 0, 1});

  // Each case goes to its own file. Because n is incremented before it is printed, failures number
  // the cases from 1.
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.File("f" + std::to_string(n++));
    test::WriteFileBytes(path, c.file);
    EXPECT_EQ(StoredOrientation(path, c.frame), c.expected) << c.name << " " << n;
  }
  EXPECT_EQ(StoredOrientation(dir.File("missing"), 0), 1);
}

// An intact block reads 6. Each damage below, a cut or one overwritten byte, must fall back to 1.
TEST(TiffOrientation, DamagedBlocksReadAsUpright) {
  Bytes block = test::ExifWithOrientation(6);
  EXPECT_EQ(TiffOrientation({block.data(), block.size()}, 0), 6);
  struct Case {
    const char* name;
    size_t keep;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {{"cut inside the entry", 16, 0, 0},
                        {"directory beyond the end", block.size(), 4, 200},
                        {"tag stored as LONG", block.size(), 12, 4},
                        {"not a TIFF header", block.size(), 2, 41}};
  for (const Case& c : cases) {
    Bytes damaged = block;
    // A zero value means the block is only cut, not overwritten.
    if (c.value) damaged[c.at] = c.value;
    damaged.resize(c.keep);
    EXPECT_EQ(TiffOrientation({damaged.data(), damaged.size()}, 0), 1) << c.name;
  }
}

}  // namespace
}  // namespace pictavo
