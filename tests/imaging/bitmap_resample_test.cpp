/*
 * Tests the resampling code at three levels. The first is the contributor lists that give each
 * result pixel its source indices, integer weights and divisor. The second is the plane
 * resamplers, whose vector variants and thread counts must match ResamplePlaneReference byte for
 * byte. The third is Bitmap::Resample, with its format changes, no-op cases, alpha channel and
 * failed allocation. ResolveTargetSize is checked on its own, for how negative and zero sizes
 * become a target. The helpers fill bitmaps from a seeded generator and compare only the bytes
 * that hold pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/resample_filters.h"

namespace pictavo {
namespace {

// Fills every row byte, padding included, from a fixed seed, so each case gets the same pixels on
// every run.
void FillRandom(Bitmap& bitmap, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (size_t i = 0; i < bitmap.RowLength(); ++i) bitmap.Row(y)[i] = random() & 0xff;
  }
}

// Besides size and format, compares per row only the first (width * bits + 7) / 8 bytes, so
// padding that resamplers leave unwritten cannot cause a mismatch.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.GetPixelFormat() != b.GetPixelFormat()) {
    return false;
  }
  const size_t used = (static_cast<size_t>(a.Width()) * a.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), used) != 0) return false;
  }
  return true;
}

using Entries = std::vector<std::pair<int, int>>;  // (source index, weight)

// Turns a list into (index, weight) pairs so that a whole list compares with one EXPECT_EQ and
// prints on failure.
Entries EntriesOf(const ContributorList& list) {
  Entries out;
  for (const Contributor& c : list.entries) out.emplace_back(c.index, c.weight);
  return out;
}

TEST(BitmapResample, ContributorListsComputedByHand) {
  struct Case {
    const char* what;
    int n, m;
    ResampleFilter kernel;
    int index;
    Entries entries;
    int divisor;
  };
  // The cases place result i at source position i * (n - 1) / (m - 1): from 2 to 3, result 1 sits
  // at 0.5 and the triangle weights 256 * 0.5 = 128 each. The divisor is the sum of the weights,
  // for example 6 - 35 + 156 + 156 - 35 + 6 = 254 in the lanczos3 case.
  const Case cases[] = {
      {"enlarge, result on a source pixel", 2, 3, ResampleFilter::rfTriangle, 0, {{0, 256}}, 256},
      {"enlarge, halfway", 2, 3, ResampleFilter::rfTriangle, 1, {{0, 128}, {1, 128}}, 256},
      // 256 * (1 - 1/512) = 255.5 rounds to the even 256; 0.5 rounds to 0 and is dropped.
      {"half to even, up", 2, 513, ResampleFilter::rfTriangle, 1, {{0, 256}}, 256},
      // 254.5 -> 254 and 1.5 -> 2.
      {"half to even, down", 2, 513, ResampleFilter::rfTriangle, 3, {{0, 254}, {1, 2}}, 256},
      // s = 1/4: weights 64 * (1 - |j| / 4); the left edge reflects past pixel 0.
      {"reduce, left edge",
       5,
       2,
       ResampleFilter::rfTriangle,
       0,
       {{3, 16}, {2, 32}, {1, 48}, {0, 64}, {1, 48}, {2, 32}, {3, 16}},
       256},
      // The right edge repeats the last pixel.
      {"reduce, right edge",
       5,
       2,
       ResampleFilter::rfTriangle,
       1,
       {{1, 16}, {2, 32}, {3, 48}, {4, 64}, {4, 48}, {3, 32}, {2, 16}},
       256},
      // Lanczos3 at 0.5, 1.5, 2.5: 155.63 -> 156, -34.58 -> -35, 6.23 -> 6;
      // indices reflected, then clamped into 0..1.
      {"lanczos3 halfway",
       2,
       3,
       ResampleFilter::rfLanczos3,
       1,
       {{1, 6}, {1, -35}, {0, 156}, {1, 156}, {1, -35}, {0, 6}},
       254},
      {"lanczos3 on a pixel", 10, 10, ResampleFilter::rfLanczos3, 4, {{4, 256}}, 256},
      // n = 1: s = m / n, every position reads the one pixel.
      {"single source pixel", 1, 3, ResampleFilter::rfTriangle, 0, {{0, 256}}, 256},
      // Every weight of a 1/1199 reduction rounds to 0: the nearest pixel is taken.
      {"extreme reduction", 1200, 2, ResampleFilter::rfLanczos3, 1, {{1199, 1}}, 1},
  };
  for (const Case& c : cases) {
    const auto lists = BuildContributorLists(c.n, c.m, c.kernel);
    // One list per result pixel, so the checked index is in range whenever this holds.
    ASSERT_EQ(lists.size(), static_cast<size_t>(c.m)) << c.what;
    EXPECT_EQ(EntriesOf(lists[static_cast<size_t>(c.index)]), c.entries) << c.what;
    EXPECT_EQ(lists[static_cast<size_t>(c.index)].divisor, c.divisor) << c.what;
  }
}

TEST(BitmapResample, KernelValues) {
  struct Case {
    ResampleFilter kernel;
    double x;
    double f;
  };
  // rfNearest is 1 at 0.5 but 0 at -0.5, which fixes which end of its interval counts; rfLanczos3
  // is 0 at the whole numbers 1 and 3 and 1 at 0.
  const Case cases[] = {
      {ResampleFilter::rfTriangle, 0.25, 0.75},   {ResampleFilter::rfHermite, 0.5, 0.5},
      {ResampleFilter::rfBell, 0.0, 0.75},        {ResampleFilter::rfBell, 1.0, 0.125},
      {ResampleFilter::rfBSpline, 0.0, 2.0 / 3},  {ResampleFilter::rfBSpline, 1.0, 1.0 / 6},
      {ResampleFilter::rfMitchell, 0.0, 8.0 / 9}, {ResampleFilter::rfMitchell, 1.0, 1.0 / 18},
      {ResampleFilter::rfLanczos3, 0.0, 1.0},     {ResampleFilter::rfLanczos3, 1.0, 0.0},
      {ResampleFilter::rfLanczos3, 3.0, 0.0},     {ResampleFilter::rfNearest, 0.5, 1.0},
      {ResampleFilter::rfNearest, -0.5, 0.0},     {ResampleFilter::rfLinear, -1.0, 0.0},
      {ResampleFilter::rfLinear, 1.0, 0.0},       {ResampleFilter::rfLinear, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(KernelValue(c.kernel, c.x), c.f, 1e-12)
        << static_cast<int>(c.kernel) << " at " << c.x;
  }
}

TEST(BitmapResample, BlackWhiteRowEnlargedKeepsItsEnds) {
  Bitmap b;
  ASSERT_TRUE(b.Allocate(2, 1, PixelFormat::pf24RGB));
  // Pixel 0 is black and pixel 1 white, three bytes each.
  std::memset(b.Row(0), 0, 3);
  std::memset(b.Row(0) + 3, 255, 3);
  b.Resample(3, 1, false, false, ResampleFilter::rfLanczos3);
  ASSERT_EQ(b.Width(), 3);
  const uint8_t* row = b.Row(0);
  // Results 0 and 2 sit on the two source pixels, so the ends must come through as exactly 0 and
  // 255; row[8] is the last byte of the white end.
  EXPECT_EQ(row[0], 0);
  // 255 * (6 - 35 + 156 - 35) / 254 = 92.4, truncated.
  EXPECT_EQ(row[3], 92);
  EXPECT_EQ(row[6], 255);
  EXPECT_EQ(row[8], 255);
}

TEST(BitmapResample, SingleSourcePixelFillsTheResult) {
  for (PixelFormat format : {PixelFormat::pf24RGB, PixelFormat::pf8g}) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(1, 1, format));
    const uint8_t pixel[3] = {10, 200, 77};
    // For pf8g only the first byte, 10, is the pixel.
    std::memcpy(b.Row(0), pixel, format == PixelFormat::pf8g ? 1 : 3);
    b.AlphaChannel().Row(0)[0] = 9;
    // Every result position reads the one source pixel, colour and alpha alike, so all twelve must
    // equal it.
    b.Resample(4, 3, false, false, ResampleFilter::rfLanczos3);
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 3);
    const size_t bytes = format == PixelFormat::pf8g ? 1 : 3;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(std::memcmp(b.Row(y) + x * bytes, pixel, bytes), 0);
        EXPECT_EQ(b.AlphaChannelIfAny()->Row(y)[x], 9);
      }
    }
  }
}

TEST(BitmapResample, BilevelSourceBecomesGreyColour) {
  Bitmap b;
  ASSERT_TRUE(b.Allocate(37, 23, PixelFormat::pf1g));
  FillRandom(b, 11);
  // A bilevel source resampled with a kernel is expected to come back as 24-bit colour with three
  // equal bytes a pixel; sawMiddle shows that blending produced some value other than 0 or 255.
  b.Resample(20, 50, false, false, ResampleFilter::rfLanczos3);
  ASSERT_EQ(b.GetPixelFormat(), PixelFormat::pf24RGB);
  bool sawMiddle = false;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.Row(y) + 3 * x;
      ASSERT_EQ(p[0], p[1]);
      ASSERT_EQ(p[1], p[2]);
      sawMiddle |= p[0] != 0 && p[0] != 255;
    }
  }
  EXPECT_TRUE(sawMiddle);
}

TEST(BitmapResample, BilevelStaysBilevelWithoutKernel) {
  struct Case {
    ResampleFilter filter;
    bool allWhite;  // result of shrinking a white page with one black pixel
  };
  // Only rfProjectBW is expected to turn the block holding the black pixel black; rfNone and
  // rfProjectWB leave it white.
  const Case cases[] = {{ResampleFilter::rfNone, true},
                        {ResampleFilter::rfProjectBW, false},
                        {ResampleFilter::rfProjectWB, true}};
  for (const Case& c : cases) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(16, 16, PixelFormat::pf1g));
    for (int y = 0; y < 16; ++y) std::memset(b.Row(y), 0xff, b.RowLength());
    // With 0x80 as the first pixel of a byte, 0x04 is x = 5. Shrinking 16 x 16 by 4 puts (5, 5) in
    // result (1, 1), which is bit 0x40 of byte 0 in row 1.
    b.Row(5)[0] &= ~0x04;  // pixel (5, 5) black
    b.Resample(4, 4, false, false, c.filter);
    ASSERT_EQ(b.GetPixelFormat(), PixelFormat::pf1g);
    ASSERT_EQ(b.Width(), 4);
    EXPECT_EQ((b.Row(1)[0] & 0x40) != 0, c.allWhite) << static_cast<int>(c.filter);
  }
}

TEST(BitmapResample, CasesThatChangeNothing) {
  struct Case {
    const char* what;
    int width, height;
    bool onlyReduce;
    PixelFormat format;
  };
  // 0 x 0 resolves to the source size, and two negative sides come back from ResolveTargetSize
  // unchanged, so there is nothing to do. With onlyReduce, a result that is not smaller on both
  // sides leaves the bitmap alone.
  const Case cases[] = {
      {"same size, bilevel keeps its format", 30, 20, false, PixelFormat::pf1g},
      {"same size through 0 x 0", 0, 0, false, PixelFormat::pf24RGB},
      {"only reduce, one side larger", 20, 25, true, PixelFormat::pf24RGB},
      {"only reduce, one side equal", 30, 10, true, PixelFormat::pf24RGB},
      {"two negative sides", -3, -4, false, PixelFormat::pf24RGB},
  };
  for (const Case& c : cases) {
    Bitmap source;
    ASSERT_TRUE(source.Allocate(30, 20, c.format));
    FillRandom(source, 4);
    Bitmap b;
    // b is a copy, so source stays as the reference.
    b.Assign(source);
    b.Resample(c.width, c.height, c.onlyReduce, false, ResampleFilter::rfLanczos3);
    EXPECT_TRUE(SamePixels(b, source)) << c.what;
  }
}

TEST(BitmapResample, OnlyReduceShrinksWhenBothSidesShrink) {
  Bitmap b;
  ASSERT_TRUE(b.Allocate(30, 20, PixelFormat::pf24RGB));
  FillRandom(b, 4);
  b.Resample(15, 10, true, false, ResampleFilter::rfLanczos3);
  EXPECT_EQ(b.Width(), 15);
  EXPECT_EQ(b.Height(), 10);
}

TEST(BitmapResample, ResolveTargetSize) {
  struct Case {
    int w, h, W, H;
    bool keepAspect;
    int width, height;
  };
  // -1 on one side with a positive other side scales by the source: 50 * 200 / 100 = 100, and 300
  // * 100 / 200 = 150. Any other single negative side becomes its magnitude, 0 takes the source
  // side, and -5 x -7 comes back as given. With keepAspect the result fits the 300 x 300 box, so
  // 200 x 100 becomes 300 x 150. A -1 with nothing positive to scale by gives 1.
  const Case cases[] = {
      {-1, 50, 200, 100, false, 100, 50},   {0, 0, 200, 100, false, 200, 100},
      {300, -1, 200, 100, false, 300, 150}, {-5, 7, 200, 100, false, 5, 7},
      {-5, -7, 200, 100, false, -5, -7},    {-1, 0, 200, 100, false, 1, 100},
      {-1, 1, 200, 300, false, 1, 1},       {300, 300, 200, 100, true, 300, 150},
      {300, 300, 100, 200, true, 150, 300}, {-5, -7, 200, 100, true, -5, -7},
      {-1, 50, 0, 0, false, 1, 50},
  };
  for (const Case& c : cases) {
    const Size2 t = ResolveTargetSize(c.w, c.h, c.W, c.H, c.keepAspect);
    EXPECT_EQ(t.Width, c.width) << c.w << "x" << c.h << " of " << c.W << "x" << c.H;
    EXPECT_EQ(t.Height, c.height) << c.w << "x" << c.h << " of " << c.W << "x" << c.H;
  }
}

// The vector code and the thread split must reproduce the plain arithmetic.
TEST(BitmapResample, FastPathEqualsReference) {
  struct Size {
    int w, h, mw, mh;
  };
  const Size sizes[] = {{37, 29, 11, 7}, {16, 16, 33, 47},    {101, 3, 100, 9},
                        {5, 64, 64, 5},  {300, 200, 103, 69}, {2, 2, 1, 1}};
  const ResampleFilter kernels[] = {ResampleFilter::rfLanczos3, ResampleFilter::rfTriangle,
                                    ResampleFilter::rfMitchell, ResampleFilter::rfBSpline,
                                    ResampleFilter::rfNearest};
  // Each PlaneFormat is {channels, bytes per sample}: RGB bytes, 8-bit grey and 16-bit grey,
  // mapped to the Bitmap formats below.
  const PlaneFormat formats[] = {{3, 1}, {1, 1}, {1, 2}};
  // Each combination gets a new seed, so no two share their pixels.
  unsigned seed = 1;
  for (const PlaneFormat& format : formats) {
    for (const Size& size : sizes) {
      for (ResampleFilter kernel : kernels) {
        const PixelFormat pixelFormat = format.channels == 3         ? PixelFormat::pf24RGB
                                        : format.bytesPerSample == 2 ? PixelFormat::pf16g
                                                                     : PixelFormat::pf8g;
        Bitmap src;
        ASSERT_TRUE(src.Allocate(size.w, size.h, pixelFormat));
        FillRandom(src, ++seed);
        const auto xLists = BuildContributorLists(size.w, size.mw, kernel);
        const auto yLists = BuildContributorLists(size.h, size.mh, kernel);
        const ConstPlaneRef in{src.Row(0), src.RowLength(), size.w, size.h};
        Bitmap expected;
        ASSERT_TRUE(expected.Allocate(size.mw, size.mh, pixelFormat));
        // The reference result is made once per size, kernel and format; every code path and
        // thread count below must equal it byte for byte.
        ASSERT_TRUE(ResamplePlaneReference(
            in, {expected.Row(0), expected.RowLength(), size.mw, size.mh}, format, xLists, yLists));
        for (ResampleCode code :
             {ResampleCode::Best, ResampleCode::Ssse3, ResampleCode::Baseline}) {
          // 3 and 7 threads exceed the single result row of 2 x 2 to 1 x 1 and the 5 rows of 5 x
          // 64 to 64 x 5, so the split is also tried with more threads than rows.
          for (int threads : {1, 2, 3, 7}) {
            Bitmap actual;
            ASSERT_TRUE(actual.Allocate(size.mw, size.mh, pixelFormat));
            ASSERT_TRUE(ResamplePlane(in, {actual.Row(0), actual.RowLength(), size.mw, size.mh},
                                      format, xLists, yLists, threads, code));
            ASSERT_TRUE(SamePixels(actual, expected))
                << size.w << "x" << size.h << " -> " << size.mw << "x" << size.mh << " kernel "
                << static_cast<int>(kernel) << " channels " << format.channels << " threads "
                << threads << " code " << static_cast<int>(code);
          }
        }
      }
    }
  }
}

// Wide results are made band by band from part of the intermediate rows;
// the bands' seams, the rows two bands share and enlargements must give the
// one-pass result.
TEST(BitmapResample, FastPathEqualsReferenceAcrossBands) {
  struct Case {
    int w, h, mw, mh;
    ResampleFilter kernel;
    PlaneFormat format;
  };
  const Case cases[] = {
      {2400, 700, 2200, 300, ResampleFilter::rfLanczos3, {3, 1}},  // reduction, ten bands
      {300, 200, 3000, 1500, ResampleFilter::rfLanczos3, {3, 1}},  // enlargement
      {1200, 900, 1300, 901, ResampleFilter::rfTriangle, {3, 1}},  // almost the same size
      {600, 4000, 2000, 50, ResampleFilter::rfLanczos3, {3, 1}},   // one result row a band
      {3000, 500, 2900, 260, ResampleFilter::rfLanczos3, {1, 2}},  // 16-bit samples
      {2500, 300, 2600, 77, ResampleFilter::rfMitchell, {1, 1}}};
  unsigned seed = 100;
  for (const Case& c : cases) {
    const PixelFormat pixelFormat = c.format.channels == 3         ? PixelFormat::pf24RGB
                                    : c.format.bytesPerSample == 2 ? PixelFormat::pf16g
                                                                   : PixelFormat::pf8g;
    Bitmap src;
    ASSERT_TRUE(src.Allocate(c.w, c.h, pixelFormat));
    FillRandom(src, ++seed);
    const auto xLists = BuildContributorLists(c.w, c.mw, c.kernel);
    const auto yLists = BuildContributorLists(c.h, c.mh, c.kernel);
    const ConstPlaneRef in{src.Row(0), src.RowLength(), c.w, c.h};
    Bitmap expected;
    ASSERT_TRUE(expected.Allocate(c.mw, c.mh, pixelFormat));
    ASSERT_TRUE(ResamplePlaneReference(in, {expected.Row(0), expected.RowLength(), c.mw, c.mh},
                                       c.format, xLists, yLists));
    for (ResampleCode code : {ResampleCode::Best, ResampleCode::Ssse3, ResampleCode::Baseline}) {
      for (int threads : {1, 3}) {
        Bitmap actual;
        ASSERT_TRUE(actual.Allocate(c.mw, c.mh, pixelFormat));
        ASSERT_TRUE(ResamplePlane(in, {actual.Row(0), actual.RowLength(), c.mw, c.mh}, c.format,
                                  xLists, yLists, threads, code));
        EXPECT_TRUE(SamePixels(actual, expected))
            << c.w << "x" << c.h << " -> " << c.mw << "x" << c.mh << " threads " << threads
            << " code " << static_cast<int>(code);
      }
    }
  }
}

// Extreme values drive the sums to their limits and the quotients out of range.
TEST(BitmapResample, FastPathEqualsReferenceOnHardEdges) {
  Bitmap src;
  ASSERT_TRUE(src.Allocate(64, 48, PixelFormat::pf24RGB));
  for (int y = 0; y < 48; ++y) {
    // Pixels alternate between 0 and 255 along rows and columns, with all three bytes of a pixel
    // alike.
    for (size_t i = 0; i < src.RowLength(); ++i) src.Row(y)[i] = ((i / 3 + y) % 2) ? 255 : 0;
  }
  // 7 and 200 reduce and enlarge the 64-pixel width, and 63 and 65 sit one pixel either side of
  // it.
  for (int mw : {7, 63, 65, 200}) {
    const auto xLists = BuildContributorLists(64, mw, ResampleFilter::rfLanczos3);
    const auto yLists = BuildContributorLists(48, 31, ResampleFilter::rfLanczos3);
    const ConstPlaneRef in{src.Row(0), src.RowLength(), 64, 48};
    Bitmap expected, actual;
    ASSERT_TRUE(expected.Allocate(mw, 31, PixelFormat::pf24RGB));
    ASSERT_TRUE(actual.Allocate(mw, 31, PixelFormat::pf24RGB));
    ASSERT_TRUE(ResamplePlaneReference(in, {expected.Row(0), expected.RowLength(), mw, 31}, {3, 1},
                                       xLists, yLists));
    for (ResampleCode code : {ResampleCode::Best, ResampleCode::Ssse3, ResampleCode::Baseline}) {
      ASSERT_TRUE(ResamplePlane(in, {actual.Row(0), actual.RowLength(), mw, 31}, {3, 1}, xLists,
                                yLists, 2, code));
      EXPECT_TRUE(SamePixels(actual, expected)) << mw << " code " << static_cast<int>(code);
    }
  }
}

TEST(BitmapResample, AlphaIsResampledLikeAGreyImage) {
  Bitmap b;
  ASSERT_TRUE(b.Allocate(40, 30, PixelFormat::pf24RGB));
  FillRandom(b, 21);
  FillRandom(b.AlphaChannel(), 22);
  // A separate copy of the alpha channel, resampled with the same arguments; the channel inside b
  // must come out identical and still be marked as an alpha channel.
  Bitmap grey;
  grey.Assign(*b.AlphaChannelIfAny());
  b.Resample(17, 45, false, false, ResampleFilter::rfLanczos3);
  grey.Resample(17, 45, false, false, ResampleFilter::rfLanczos3);
  ASSERT_TRUE(b.HasAlpha());
  EXPECT_TRUE(SamePixels(*b.AlphaChannelIfAny(), grey));
  EXPECT_TRUE(b.AlphaChannelIfAny()->IsAlphaChannel());
}

TEST(BitmapResample, EveryFilterGivesTheWantedSize) {
  // Every filter value from 0 up to rfWICFant is tried with five formats; only the resulting size
  // is checked.
  for (int f = 0; f <= static_cast<int>(ResampleFilter::rfWICFant); ++f) {
    for (PixelFormat format : {PixelFormat::pf24RGB, PixelFormat::pf8g, PixelFormat::pf1g,
                               PixelFormat::pf16g, PixelFormat::pf32RGB}) {
      Bitmap b;
      ASSERT_TRUE(b.Allocate(23, 17, format));
      FillRandom(b, 3);
      b.Resample(9, 31, false, false, static_cast<ResampleFilter>(f));
      EXPECT_EQ(b.Width(), 9) << f << " " << int(format);
      EXPECT_EQ(b.Height(), 31) << f << " " << int(format);
    }
  }
}

// A uniform image keeps its value for any reduction, including one so large
// that every weight rounds to 0 (the nearest pixel is taken then).
TEST(BitmapResample, UniformImageStaysUniform) {
  struct Case {
    PixelFormat format;
    int width, height;
    int bytesPerSample;
    uint16_t value;
  };
  // 1200 x 900 is reduced to a few pixels, and 1200 to 2 matches the lanczos3 contributor case
  // where every weight rounds to 0. The last case enlarges the width to 1500 while reducing 900
  // rows to 3, at the top of the 16-bit range.
  const Case cases[] = {{PixelFormat::pf24RGB, 2, 1, 1, 128},
                        {PixelFormat::pf24RGB, 50, 40, 1, 201},
                        {PixelFormat::pf8g, 3, 2, 1, 77},
                        {PixelFormat::pf16g, 7, 5, 2, 40000},
                        {PixelFormat::pf16g, 1500, 3, 2, 65535}};
  for (const Case& c : cases) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(1200, 900, c.format));
    for (int y = 0; y < 900; ++y) {
      for (size_t i = 0; i + c.bytesPerSample <= b.RowLength(); i += c.bytesPerSample) {
        std::memcpy(b.Row(y) + i, &c.value, static_cast<size_t>(c.bytesPerSample));
      }
    }
    b.Resample(c.width, c.height, false, false, ResampleFilter::rfLanczos3);
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.GetPixelFormat(), c.format);
    // Only samples of real pixels are read: three per pixel for pf24RGB and one for grey.
    const size_t samples =
        static_cast<size_t>(c.width) * (c.format == PixelFormat::pf24RGB ? 3 : 1);
    for (int y = 0; y < c.height; ++y) {
      for (size_t i = 0; i < samples; ++i) {
        uint16_t v = 0;
        std::memcpy(&v, b.Row(y) + i * c.bytesPerSample, static_cast<size_t>(c.bytesPerSample));
        ASSERT_EQ(v, c.value) << static_cast<int>(c.format) << " to " << c.width << "x" << c.height;
      }
    }
  }
}

TEST(BitmapResample, ImpossibleResultLeavesTheBitmapEmpty) {
  Bitmap b;
  ASSERT_TRUE(b.Allocate(4, 4, PixelFormat::pf24RGB));
  b.AlphaChannel();
  // A 100000 x 100000 result is expected to fail and leave neither the 4 x 4 pixels nor the alpha
  // channel behind.
  b.Resample(100000, 100000, false, false, ResampleFilter::rfLanczos3);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.HasAlpha());
}

TEST(BitmapResample, EmptyBitmapStaysEmpty) {
  Bitmap b;
  // Resampling with no pixels gives no 10 x 10 result; the bitmap stays empty.
  b.Resample(10, 10, false, false, ResampleFilter::rfLanczos3);
  EXPECT_TRUE(b.IsEmpty());
}

}  // namespace
}  // namespace pictavo
