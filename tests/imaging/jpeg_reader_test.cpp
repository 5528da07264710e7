/*
 * Checks the JPEG reader against libjpeg itself and against files built by MakeJpeg. Each test
 * encodes a synthetic image from JpegOptions, reads it through ReadBytes with a fresh reader and
 * ImageParams, then compares the size, the pixels or the params the read fills in. Pixel checks
 * decode the same bytes with DecodeDirectly at a matching scale and DCT method, and pack each
 * reference pixel as 0xRRGGBB for CountRgbMismatches. Further cases cover automatic and
 * memory-budget scaling, CMYK inversion, density from JFIF or EXIF, damaged input, and files that
 * stop short.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "support/loading_checks.h"

namespace pictavo {
namespace {

using namespace test;

// An independent decode with libjpeg itself, red-green-blue out.
struct Reference {
  // Output size after libjpeg's scaling, not the source size; rgb holds width * height * 3 bytes,
  // with rows packed and no padding.
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};
// Decodes at numerator/denominator (for example 3/8 with numerator 3 and denominator 8) using the
// given DCT method, so reader output can be compared pixel for pixel. Fatal errors go to the
// default handler from jpeg_std_error, with no recovery here.
Reference DecodeDirectly(const Bytes& bytes, int denominator, J_DCT_METHOD method,
                         int numerator = 1) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // These must be set after jpeg_read_header and before jpeg_start_decompress, which computes
  // output_width and output_height from them.
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = numerator;
  cinfo.scale_denom = denominator;
  cinfo.dct_method = method;
  jpeg_start_decompress(&cinfo);
  Reference r{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each scanline is written straight into its own row of rgb; output_scanline advances after
    // each jpeg_read_scanlines call.
    JSAMPROW row = r.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * r.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return r;
}

// The odd 61 x 37 size makes every scale cut a partial block, so the reader's scaled size must
// round as libjpeg's does. The gray progressive file checks the same for one component and several
// scans.
TEST(JpegReader, MatchesLibjpegForEveryScaleAndMethod) {
  JpegOptions o;
  o.width = 61;
  o.height = 37;
  const Bytes colour = MakeJpeg(o);
  o.components = 1;
  o.progressive = true;
  const Bytes grayProgressive = MakeJpeg(o);
  struct Case {
    const Bytes* bytes;
    uint8_t reduction;
    uint8_t method;
    int denominator;
    J_DCT_METHOD libjpegMethod;
  };
  // Reductions 1 to 4 pair with libjpeg denominators 1, 2, 4 and 8, and methods 0, 1 and 2 pair
  // with ISLOW, IFAST and FLOAT, as the table lists them.
  const Case cases[] = {
      {&colour, 1, 0, 1, JDCT_ISLOW},          {&colour, 2, 1, 2, JDCT_IFAST},
      {&colour, 3, 2, 4, JDCT_FLOAT},          {&colour, 4, 0, 8, JDCT_ISLOW},
      {&grayProgressive, 1, 0, 1, JDCT_ISLOW}, {&grayProgressive, 2, 1, 2, JDCT_IFAST}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    ImageParams params;
    params.JpegReduction = c.reduction;
    params.JpegDctMethod = c.method;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), *c.bytes, bitmap, &params));
    const Reference ref = DecodeDirectly(*c.bytes, c.denominator, c.libjpegMethod);
    ASSERT_EQ(bitmap.Width(), ref.width);
    ASSERT_EQ(bitmap.Height(), ref.height);
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    // The source size stays 61 x 37 whatever the reduction.
    EXPECT_EQ(params.SourceWidth, 61);
    EXPECT_EQ(params.SourceHeight, 37);
    const int mismatches = CountRgbMismatches(bitmap, [&](int x, int y) {
      const uint8_t* p = &ref.rgb[(static_cast<size_t>(y) * ref.width + x) * 3];
      // Packs the reference pixel as 0xRRGGBB; for example (10, 20, 30) gives 0x0A141E.
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    });
    EXPECT_EQ(mismatches, 0) << "reduction " << int{c.reduction};
  }
}

// With JpegReduction 0 the hint picks the scale: the cases expect the smallest of full, 1/2, 1/4
// and 1/8 that still covers the hint on both sides. For 500 x 500, 1/8 gives 500 x 375, which is
// too short, so 1/4 gives 1000 x 750. A width of 2001 defeats 1/2 (2000 wide), so the image
// decodes whole. A hint with a zero or negative side leaves the image whole.
TEST(JpegReader, AutomaticReductionFollowsTheSizeHint) {
  JpegOptions o;
  o.width = 4000;
  o.height = 3000;
  o.quality = 10;
  o.components = 1;
  // A flat gray at quality 10 keeps the 4000 x 3000 file small.
  o.sample = [](int, int, int) { return uint8_t{128}; };
  const Bytes bytes = MakeJpeg(o);
  struct Case {
    int hintW, hintH;
    int width, height;
  };
  const Case cases[] = {{500, 500, 1000, 750},    {500, 375, 500, 375},   {501, 375, 1000, 750},
                        {2000, 1500, 2000, 1500}, {2001, 10, 4000, 3000}, {0, 500, 4000, 3000},
                        {-1, -1, 4000, 3000},     {1, 1, 500, 375}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    ImageParams params;
    params.JpegReduction = 0;
    params.SizeHintWidth = c.hintW;
    params.SizeHintHeight = c.hintH;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), bytes, bitmap, &params));
    EXPECT_EQ(bitmap.Width(), c.width) << c.hintW << "x" << c.hintH;
    EXPECT_EQ(bitmap.Height(), c.height) << c.hintW << "x" << c.hintH;
  }
}

// Only a decode over the budget is scaled, to the smallest eighth that
// still covers the least size; its pixels are libjpeg's own at that scale.
// A file of several scans also counts the coefficients libjpeg keeps.
TEST(JpegReader, ADecodeOverTheMemoryBudgetIsScaledDown) {
  JpegOptions o;
  o.width = 400;
  o.height = 300;
  const Bytes baseline = MakeJpeg(o);  // about 0.46 MB to decode whole
  o.progressive = true;
  const Bytes progressive = MakeJpeg(o);  // about 0.83 MB with its coefficients
  struct Case {
    const char* name;
    const Bytes* bytes;
    uint64_t budget;
    int leastWidth, leastHeight;
    int eighths;
  };
  // With a budget of 100000 the 400 x 300 baseline is over. A least size of 100 x 75 is met by 2/8
  // (100 x 75), while 101 columns need 3/8, which gives 150. A least size at or beyond the image,
  // a zero least size or a zero budget keeps all eight eighths.
  const Case cases[] = {
      {"under the budget", &baseline, 10'000'000, 100, 75, 8},
      {"over: a quarter covers", &baseline, 100'000, 100, 75, 2},
      {"over: one more column needs 3/8", &baseline, 100'000, 101, 75, 3},
      {"over: one more row needs 3/8", &baseline, 100'000, 100, 76, 3},
      {"over: an eighth covers", &baseline, 100'000, 1, 1, 1},
      {"over, but every pixel is kept", &baseline, 100'000, 400, 300, 8},
      {"over, least beyond the image", &baseline, 100'000, 401, 300, 8},
      {"no least size", &baseline, 100'000, 0, 0, 8},
      {"no budget", &baseline, 0, 100, 75, 8},
      {"baseline fits 0.6 MB", &baseline, 600'000, 100, 75, 8},
      {"progressive does not", &progressive, 600'000, 100, 75, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap;
    ImageParams params;
    params.JpegMemoryBudget = c.budget;
    params.JpegLeastWidth = c.leastWidth;
    params.JpegLeastHeight = c.leastHeight;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), *c.bytes, bitmap, &params));
    // The expected pixels are libjpeg's own at eighths/8 with the slow integer DCT.
    const Reference ref = DecodeDirectly(*c.bytes, 8, JDCT_ISLOW, c.eighths);
    ASSERT_EQ(bitmap.Width(), ref.width);
    ASSERT_EQ(bitmap.Height(), ref.height);
    EXPECT_EQ(params.SourceWidth, 400);
    EXPECT_EQ(params.SourceHeight, 300);
    const int mismatches = CountRgbMismatches(bitmap, [&](int x, int y) {
      const uint8_t* p = &ref.rgb[(static_cast<size_t>(y) * ref.width + x) * 3];
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    });
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(JpegReader, CmykInksAreInvertedWithOrWithoutAdobeMarker) {
  struct Case {
    bool adobe;
    uint8_t ink[4];
    uint32_t rgb;
  };
  // Files store 255 - ink, marker or not: a file without one read as plain
  // ink would come out as a negative, unlike in any viewer.
  const Case cases[] = {
      {true, {255, 255, 255, 255}, 0xFFFFFF}, {true, {255, 0, 255, 255}, 0xFF00FF},
      {true, {255, 255, 255, 0}, 0x000000},   {false, {255, 255, 255, 255}, 0xFFFFFF},
      {false, {255, 0, 0, 255}, 0xFF0000},    {false, {255, 255, 255, 0}, 0x000000},
      {false, {0, 255, 255, 255}, 0x00FFFF}};
  // Trace: ink {255, 0, 255, 255} stores 0 in the second channel, which is full magenta ink, so
  // green drops to 0 and 0xFF00FF is expected. A stored 0 in the fourth channel is full black.
  for (const auto& c : cases) {
    JpegOptions o;
    o.components = 4;
    o.adobeMarker = c.adobe;
    o.quality = 100;
    o.sample = [&](int, int, int ch) { return c.ink[ch]; };
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), MakeJpeg(o), bitmap));
    // The sample ignores x and y, so any pixel, here (5, 5), carries the case's colour.
    const uint32_t got = Rgb(bitmap, 5, 5);
    // Compares each of the three bytes within 2, since lossy coding can shift values even at
    // quality 100.
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                  static_cast<int>((c.rgb >> shift) & 0xFF), 2)
          << std::hex << c.rgb;
    }
  }
}

// Builds the bytes of an EXIF block: a little-endian TIFF directory with
// orientation, resolution and its unit.
Bytes ExifBlock(uint16_t orientation, uint32_t dpi, uint16_t unit) {
  // Little-endian TIFF header: byte order, 42, then the first directory at offset 8.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(4);
  // The two rationals follow the directory: 8 header bytes, 2 for the count, 4 entries of 12 and 4
  // for the next-directory offset give 62.
  const uint32_t values = 8 + 2 + 4 * 12 + 4;
  // Tags 274 (orientation) and 296 (unit) are SHORT values held in the first two bytes of the
  // four-byte field. Tags 282 and 283 are rationals (type 5) that point into the value area.
  u16(274), u16(3), u32(1), u16(orientation), u16(0);
  u16(282), u16(5), u32(1), u32(values);
  u16(283), u16(5), u32(1), u32(values + 8);
  u16(296), u16(3), u32(1), u16(unit), u16(0);
  // No next directory; then the X and Y resolutions, each stored as dpi / 1.
  u32(0);
  u32(dpi), u32(1), u32(dpi), u32(1);
  return b;
}

TEST(JpegReader, DensityFromJfifOrExifAndOrientationNeverApplied) {
  struct Case {
    const char* what;
    uint8_t jfifUnit;
    uint16_t jfifDensity;
    Bytes exif;
    int dpi;
  };
  // Centimetre densities are multiplied by 2.54 and rounded: 118 per cm gives 299.72, so 300, and
  // 40 per cm gives 101.6, so 102. JFIF unit 0 carries only an aspect ratio, so EXIF decides,
  // while a JFIF density in real units wins over EXIF.
  const Case cases[] = {
      {"JFIF per inch", 1, 96, {}, 96},
      {"JFIF per cm", 2, 118, {}, 300},
      {"JFIF aspect only, EXIF inch", 0, 1, ExifBlock(6, 240, 2), 240},
      {"no JFIF, EXIF cm", 0, 1, ExifBlock(6, 40, 3), 102},
      {"JFIF wins over EXIF", 1, 72, ExifBlock(6, 240, 2), 72},
      {"nothing keeps the default", 0, 1, {}, 300},
  };
  for (const auto& c : cases) {
    JpegOptions o;
    o.width = 32;
    o.height = 8;
    o.densityUnit = c.jfifUnit;
    o.densityX = o.densityY = c.jfifDensity;
    o.exif = c.exif;
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), MakeJpeg(o), bitmap, &params)) << c.what;
    EXPECT_EQ(params.DpiX, c.dpi) << c.what;
    EXPECT_EQ(params.DpiY, c.dpi) << c.what;
    // Orientation 6 would turn the photo upright as 8 x 32.
    EXPECT_EQ(bitmap.Width(), 32) << c.what;
    EXPECT_EQ(bitmap.Height(), 8) << c.what;
  }
}

// Finds the first SOFn marker's offset.
size_t FrameHeader(const Bytes& b) {
  // The search starts at 2, past the start-of-image marker, so 0 can mean not found. The bound i +
  // 9 < size keeps the height and width bytes at i + 5 to i + 8 inside the buffer. Only baseline
  // (C0) and progressive (C2) frames match.
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i;
  }
  return 0;
}

TEST(JpegReader, HostileDataFailsPlainly) {
  JpegOptions o;
  o.width = 64;
  o.height = 64;
  const Bytes good = MakeJpeg(o);
  // Keeps only the first two thirds of the file.
  Bytes truncated(good.begin(), good.begin() + good.size() * 2 / 3);
  // Garbage bytes before the scan's marker: a libjpeg warning.
  Bytes extraneous = good;
  // Inserts four bytes before the first start-of-scan marker (FF DA).
  for (size_t i = 2; i + 1 < extraneous.size(); ++i) {
    if (extraneous[i] == 0xFF && extraneous[i + 1] == 0xDA) {
      extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(i), {1, 2, 3, 4});
      break;
    }
  }
  Bytes huge = good;
  const size_t sof = FrameHeader(huge);
  ASSERT_NE(sof, 0u);
  // Bytes 5 to 8 after the SOF marker are the big-endian height and width; setting all of them to
  // 0xFF declares 65535 x 65535.
  huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = 0xFF;
  JpegOptions many;
  many.components = 1;
  many.hundredsOfScans = true;
  const Bytes tooManyScans = MakeJpeg(many);
  // Drops the final two bytes, the end-of-image marker.
  Bytes noEnd(good.begin(), good.end() - 2);
  Bytes headerOnly(good.begin(),
                   good.begin() + static_cast<std::ptrdiff_t>(FrameHeader(good)) + 40);

  struct Case {
    const char* what;
    const Bytes* bytes;
    bool ok;
  };
  // Damage that libjpeg recovers from loads, as in every viewer.
  const Case cases[] = {{"good", &good, true},
                        {"truncated", &truncated, true},
                        {"extraneous bytes", &extraneous, true},
                        {"65535 x 65535 declared", &huge, false},
                        {"631 progressive scans", &tooManyScans, false},
                        {"end marker missing", &noEnd, true},
                        {"nothing after the header", &headerOnly, false}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadBytes(*MakeJpegReader(), *c.bytes, bitmap), c.ok) << c.what;
    // Each read, whether it fails or not, must finish within two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
  }
  Bitmap bitmap;
  ImageParams second;
  // The good file has one frame, so index 1 is out of range and the read must fail.
  second.FrameIndex = 1;
  EXPECT_FALSE(ReadBytes(*MakeJpegReader(), good, bitmap, &second));
}

// What a file that stops short holds is kept, the rest is white, and the
// load says it ended early; damage that loses no data changes nothing.
TEST(JpegReader, FilesThatEndEarlyKeepTheirDecodedRows) {
  JpegOptions o;
  o.width = 48;
  o.height = 64;
  o.quality = 95;
  // A varied pattern makes kept rows easy to tell from white ones.
  o.sample = [](int x, int y, int c) { return static_cast<uint8_t>(40 + ((x + y + c * 9) & 31)); };
  const Bytes good = MakeJpeg(o);
  Bitmap reference;
  ImageParams referenceParams;
  ASSERT_TRUE(ReadBytes(*MakeJpegReader(), good, reference, &referenceParams));
  // The intact file is the baseline: it must not report an early end.
  EXPECT_FALSE(referenceParams.EndedEarly);

  Bytes extraneous = good;
  for (size_t i = 2; i + 1 < extraneous.size(); ++i) {
    if (extraneous[i] == 0xFF && extraneous[i + 1] == 0xDA) {
      extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(i), {1, 2, 3, 4});
      break;
    }
  }
  struct Case {
    const char* what;
    Bytes bytes;
    bool endsEarly;
  };
  const Case cases[] = {
      {"three quarters of the file",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4)), true},
      {"end marker missing", Bytes(good.begin(), good.end() - 2), false},
      {"extraneous bytes before a marker", extraneous, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadBytes(*MakeJpegReader(), c.bytes, bitmap, &params));
    EXPECT_EQ(params.EndedEarly, c.endsEarly);
    ASSERT_EQ(bitmap.Height(), 64);
    auto sameRow = [&](int y) {
      for (int x = 0; x < 48; ++x)
        if (Rgb(bitmap, x, y) != Rgb(reference, x, y)) return false;
      return true;
    };
    auto whiteRow = [&](int y) {
      for (int x = 0; x < 48; ++x)
        if (Rgb(bitmap, x, y) != 0xFFFFFFu) return false;
      return true;
    };
    // white ends as the index of the first all-white row, or 64 when there is none.
    int white = 0;
    while (white < 64 && !whiteRow(white)) ++white;
    // Damage that loses no data must give no white row and every row equal to the reference.
    if (!c.endsEarly) {
      EXPECT_EQ(white, 64);
      for (int y = 0; y < 64; ++y) EXPECT_TRUE(sameRow(y)) << y;
      continue;
    }
    // Whole bands of 16 rows are kept (the last row of the last one blends
    // its colour with the band below), then every row is white.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 64);
    EXPECT_EQ(white % 16, 0);
    // The bound y + 1 < white skips the blended last kept row.
    for (int y = 0; y + 1 < white; ++y) EXPECT_TRUE(sameRow(y)) << y;
    for (int y = white; y < 64; ++y) EXPECT_TRUE(whiteRow(y)) << y;
  }
}

}  // namespace
}  // namespace pictavo
