/*
 * Builds PNG files in memory with MakePng from PngOptions, reads them back through MakePngReader
 * via ReadBytes, and checks the Bitmap and ImageParams against the samples that made them. Colour
 * types, 16-bit scaling, bilevel and palette transparency, pHYs density and damaged headers come
 * first. ChunkAt then finds IDAT and IEND, so the truncation tests can cut files inside the
 * compressed data and compare the result with a full decode. A patched IHDR closes the file,
 * checking that a vast declared size is turned away quickly.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

#include "support/cut_file_checks.h"
#include "support/loading_checks.h"

namespace pictavo {
namespace {

using namespace test;

// Gives each channel a level in 0..255 that changes from pixel to pixel and channel to channel;
// the mask keeps it within 8 bits, e.g. Sample(1, 2, 1) = 29 + 22 + 70 = 121.
uint16_t Sample(int x, int y, int c) {
  return static_cast<uint16_t>((x * 29 + y * 11 + c * 70) & 0xFF);
}

// Every non-bilevel kind becomes exact pf24RGB; alpha and tRNS an alpha channel.
TEST(PngReader, DeliversExactPixelsForEveryColourType) {
  // One colour type to encode, with the packed 0xRRGGBB the reader must return for each pixel and
  // whether an alpha channel should come out.
  struct Case {
    const char* what;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool alpha;
    std::function<uint32_t(int, int)> rgb;
  };
  // For grey files every channel of the expected pixel repeats the single sample, so a level of
  // 0x40 becomes 0x404040.
  auto gray = [](int x, int y) {
    uint32_t v = Sample(x, y, 0);
    return v << 16 | v << 8 | v;
  };
  auto colour = [](int x, int y) {
    return uint32_t{Sample(x, y, 0)} << 16 | uint32_t{Sample(x, y, 1)} << 8 | Sample(x, y, 2);
  };
  const Case cases[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false, colour},
      {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true, false, colour},
      {"gray", PNG_COLOR_TYPE_GRAY, 8, false, false, gray},
      {"gray alpha interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, true, gray},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true, colour},
  };
  for (const auto& c : cases) {
    PngOptions o;
    o.width = 13;
    o.height = 9;
    o.colorType = c.colorType;
    o.bitDepth = c.bitDepth;
    o.interlaced = c.interlaced;
    // Alpha depends on x alone and sits in channel 1 for grey-alpha and channel 3 for RGBA, so one
    // column is enough to check it; the other channels come from Sample.
    o.sample = [&](int x, int y, int ch) {
      const bool alphaSample = (c.colorType & PNG_COLOR_MASK_ALPHA) &&
                               ch == (c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 1 : 3);
      return alphaSample ? static_cast<uint16_t>(x * 19) : Sample(x, y, ch);
    };
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap, &params)) << c.what;
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB) << c.what;
    EXPECT_EQ(params.SourceWidth, 13);
    EXPECT_EQ(params.SourceHeight, 9);
    EXPECT_EQ(CountRgbMismatches(bitmap, c.rgb), 0) << c.what;
    ASSERT_EQ(bitmap.HasAlpha(), c.alpha) << c.what;
    if (c.alpha) {
      // Column 7 carries alpha 7 * 19 = 133, a level that is neither opaque nor clear.
      EXPECT_EQ(Alpha(bitmap, 7, 3), 7 * 19) << c.what;
    }
  }
}

TEST(PngReader, SixteenBitSamplesAreScaledToEight) {
  PngOptions o;
  o.width = 4;
  o.height = 1;
  o.bitDepth = 16;
  // Both ends, 257 and a middle value, so rounding shows where it matters.
  const uint16_t values[] = {0, 257, 32896, 65535};
  o.sample = [&](int x, int, int) { return values[x]; };
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap));
  for (int x = 0; x < 4; ++x) {
    // Rounded division by 65535: 257 gives (65535 + 32767) / 65535 = 1, 32896 gives 128 and 65535
    // gives 255.
    const uint32_t v = (values[x] * 255u + 32767) / 65535;
    EXPECT_EQ(Rgb(bitmap, x, 0), v << 16 | v << 8 | v) << x;
  }
}

TEST(PngReader, OneBitGrayIsBilevelAndOneBitPaletteIsColour) {
  PngOptions o;
  o.width = 11;
  o.height = 3;
  o.colorType = PNG_COLOR_TYPE_GRAY;
  o.bitDepth = 1;
  // Bits depend on both x and y, so rows and columns both vary; every sample is 0 or 1.
  o.sample = [](int x, int y, int) { return static_cast<uint16_t>((x * y + x) & 1); };
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap));
  ASSERT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) EXPECT_EQ(Bit(bitmap, x, y), (x * y + x) & 1);
  }
  EXPECT_FALSE(bitmap.HasAlpha());

  // A transparent level must survive flattening onto white, which only
  // colour bitmaps take part in.
  for (const int level : {0, 1}) {
    for (const bool interlaced : {false, true}) {
      // A tRNS grey level gives the bilevel file transparency, so the reader has to widen it to
      // colour with alpha.
      o.transparentGray = level;
      o.interlaced = interlaced;
      ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap));
      EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
      ASSERT_TRUE(bitmap.HasAlpha());
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 11; ++x) {
          const int bit = (x * y + x) & 1;
          // In 1-bit grey, bit 1 reads as white and bit 0 as black.
          EXPECT_EQ(Rgb(bitmap, x, y), bit ? 0xFFFFFFu : 0u) << x << "," << y;
          // Only pixels whose bit equals the tRNS level are clear; all others are opaque.
          EXPECT_EQ(Alpha(bitmap, x, y), bit == level ? 0 : 255) << x << "," << y;
        }
      }
      bitmap.FlattenAlpha(true, 0xFFFFFF);
      // Pixel (0, 0) has bit 0: when the transparent level is 0 it is clear and white shows after
      // flattening, otherwise it stays opaque black.
      EXPECT_EQ(Rgb(bitmap, 0, 0), level == 0 ? 0xFFFFFFu : 0u);
    }
  }
  // Reset so the palette case below is read as a plain, non-interlaced file.
  o.interlaced = false;

  // A two-entry palette of black and white still yields pf24RGB, not pf1g; -1 clears the tRNS
  // level left over from the loop, and index 1 at (1, 0) maps to white.
  o.colorType = PNG_COLOR_TYPE_PALETTE;
  o.transparentGray = -1;
  o.palette = {0, 0, 0, 255, 255, 255};
  ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0xFFFFFFu);
}

TEST(PngReader, PaletteTransparencyBecomesAlpha) {
  PngOptions o;
  o.width = 4;
  o.height = 1;
  o.colorType = PNG_COLOR_TYPE_PALETTE;
  o.bitDepth = 2;
  o.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  o.paletteAlpha = {0, 128};
  // Indices run 0, 1, 2, 0 across the row: index 0 is fully clear, 1 half, and 2, past the two
  // tRNS entries, opaque.
  o.sample = [](int x, int, int) { return static_cast<uint16_t>(x % 3); };
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap));
  // Index 1 picks the palette's second triple, 40, 50, 60, which packs to 0x28323C.
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0x28323Cu);
  EXPECT_EQ(Alpha(bitmap, 0, 0), 0);
  EXPECT_EQ(Alpha(bitmap, 1, 0), 128);
  EXPECT_EQ(Alpha(bitmap, 2, 0), 255);
}

TEST(PngReader, DensityComesFromPhys) {
  PngOptions o;
  o.sample = Sample;
  o.pixelsPerMeter = 11811;  // 300 dpi
  Bitmap bitmap;
  ImageParams params;
  // Seeded with 1 so the test shows the reader wrote the density rather than leaving a value
  // untouched.
  params.DpiX = params.DpiY = 1;
  ASSERT_TRUE(ReadBytes(*MakePngReader(), MakePng(o), bitmap, &params));
  EXPECT_EQ(params.DpiX, 300);
  EXPECT_EQ(params.DpiY, 300);
}

TEST(PngReader, DamagedDataFailsPlainly) {
  PngOptions o;
  o.width = 40;
  o.height = 40;
  o.sample = Sample;
  const Bytes good = MakePng(o);
  Bytes badCrc = good;
  badCrc[29] ^= 0xFF;  // IHDR's CRC
  Bitmap bitmap;
  ImageParams second;
  second.FrameIndex = 1;
  EXPECT_FALSE(ReadBytes(*MakePngReader(), badCrc, bitmap));
  // Only the eight-byte signature, with no IHDR at all.
  EXPECT_FALSE(ReadBytes(*MakePngReader(), Bytes(good.begin(), good.begin() + 8), bitmap));
  // An intact file, but the request for a second frame must fail.
  EXPECT_FALSE(ReadBytes(*MakePngReader(), good, bitmap, &second));
}

// Where a chunk type first occurs, or the file's size.
size_t ChunkAt(const Bytes& png, const char* type) {
  // Chunks follow the eight-byte signature; each step needs eight bytes for the length and type it
  // reads.
  for (size_t at = 8; at + 8 <= png.size();) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence 12
    // plus the length.
    at += 12 +
          (uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | png[at + 2] << 8 | png[at + 3]);
  }
  // Not found: returning the size lets callers treat a missing chunk as lying at the end.
  return png.size();
}

// A file that stops short keeps the rows (or, interlaced, the pixels of the
// passes) it holds, white elsewhere, and says so; one that stops before any
// row, or inside its header, is damaged; real damage stays damage.
TEST(PngReader, FilesThatEndEarlyKeepWhatTheyHold) {
  struct Kind {
    const char* what;
    int colorType;
    int bitDepth;
    bool interlaced;
  };
  const Kind kinds[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, 8, false},
      {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"gray alpha interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true},
      {"16-bit gray", PNG_COLOR_TYPE_GRAY, 16, false},
      {"bilevel", PNG_COLOR_TYPE_GRAY, 1, false},
      {"bilevel interlaced", PNG_COLOR_TYPE_GRAY, 1, true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    PngOptions o;
    o.width = 300;
    o.height = 120;
    o.colorType = kind.colorType;
    o.bitDepth = kind.bitDepth;
    o.interlaced = kind.interlaced;
    // Busy enough that the rows take many pieces of compressed data.
    o.sample = [&](int x, int y, int c) {
      // Mixes x, y and channel with multiplications and an XOR so neighbouring samples share
      // little.
      const uint32_t h = ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u + c)) * 2654435761u;
      if (kind.bitDepth == 1) return static_cast<uint16_t>(h >> 31);
      // Levels stay below 240; at 16 bits each is multiplied by 257 so both bytes equal it, e.g.
      // 100 becomes 25700, which scales back to exactly 100.
      return static_cast<uint16_t>(((h >> 20) % 240) * (kind.bitDepth == 16 ? 257 : 1));
    };
    const Bytes whole = MakePng(o);
    Bitmap reference;
    ImageParams referenceParams;
    ASSERT_TRUE(ReadBytes(*MakePngReader(), whole, reference, &referenceParams));
    EXPECT_FALSE(referenceParams.EndedEarly);

    const size_t data = ChunkAt(whole, "IDAT"), end = ChunkAt(whole, "IEND");
    // At least 4000 bytes of compressed data are needed so that every share below cuts inside it,
    // not in a header.
    ASSERT_LT(data + 4000, end);
    for (const double share : {0.35, 0.6, 0.9}) {
      SCOPED_TRACE(share);
      Bitmap bitmap;
      ImageParams params;
      // Cuts at 35, 60 and 90 percent of the span from the first IDAT to IEND.
      const size_t n = data + static_cast<size_t>((end - data) * share);
      ASSERT_TRUE(ReadBytes(*MakePngReader(), Cut(whole, n), bitmap, &params));
      EXPECT_TRUE(params.EndedEarly);
      EXPECT_EQ(params.SourceWidth, o.width);
      const CutComparison c = CompareCut(bitmap, reference);
      EXPECT_EQ(c.stray, 0);
      EXPECT_GT(c.kept, 0);
      EXPECT_GT(c.whitened, 0);
      if (!kind.interlaced) {
        // Without interlacing the kept pixels must form whole leading rows with white below;
        // interlaced passes scatter them, so only the counts are checked.
        EXPECT_TRUE(c.RowsThenWhite(o.height)) << c.sameLeadingRows;
      }
    }
    // All rows in, only the end chunk or the last checksum cut: nothing is
    // missing.
    Bitmap bitmap;
    // IEND is 12 bytes, so end + 6 stops inside its type field, and end - 2 drops the last two
    // bytes of the final IDAT's CRC.
    for (const size_t n : {end + 6, end - 2}) {
      ImageParams params;
      ASSERT_TRUE(ReadBytes(*MakePngReader(), Cut(whole, n), bitmap, &params)) << n;
      EXPECT_FALSE(params.EndedEarly) << n;
      EXPECT_EQ(CompareCut(bitmap, reference).kept, o.width * o.height) << n;
    }
    // No row at all, or no header.
    for (const size_t n : {data + 20, data, size_t{30}, size_t{8}}) {
      EXPECT_FALSE(ReadBytes(*MakePngReader(), Cut(whole, n), bitmap)) << n;
    }
    // A damaged chunk before the end is not an early end.
    Bytes badCrc = Cut(whole, end - 1000);
    badCrc[data + 20] ^= 0x55;
    EXPECT_FALSE(ReadBytes(*MakePngReader(), badCrc, bitmap));
  }
}

// Cut at every byte, a file gives nothing, or what its whole decode gives
// with white for the rest and the early end said, or, cut past its rows,
// the whole image.
TEST(PngReader, EveryCutKeepsOnlyWhatTheFileHolds) {
  struct Kind {
    const char* what;
    int colorType;
    int bitDepth;
    bool interlaced;
  };
  const Kind kinds[] = {
      {"rgb alpha interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
      {"gray", PNG_COLOR_TYPE_GRAY, 8, false},
      {"bilevel", PNG_COLOR_TYPE_GRAY, 1, false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    PngOptions o;
    // At 1 bit a 320-pixel row packs into 40 bytes, against 60 bytes for grey and 240 for RGBA at
    // width 60.
    o.width = kind.bitDepth == 1 ? 320 : 60;
    o.height = 50;
    o.colorType = kind.colorType;
    o.bitDepth = kind.bitDepth;
    o.interlaced = kind.interlaced;
    o.sample = [&](int x, int y, int c) {
      const uint32_t h = ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u + c)) * 2654435761u;
      // Bilevel files take the top bit of the mix, the others a level below 240.
      return static_cast<uint16_t>(kind.bitDepth == 1 ? h >> 31 : (h >> 20) % 240);
    };
    const Bytes whole = MakePng(o);
    Bitmap reference;
    ASSERT_TRUE(ReadBytes(*MakePngReader(), whole, reference));
    // The lambda adapts the reader to the sweep, handing back success and the EndedEarly flag for
    // each cut; the fourth argument is true only for non-interlaced kinds.
    const CutSweep sweep = SweepCuts(whole, 0, reference, !kind.interlaced,
                                     [](const Bytes& cut, Bitmap& bitmap, bool& endedEarly) {
                                       ImageParams params;
                                       const bool ok =
                                           ReadBytes(*MakePngReader(), cut, bitmap, &params);
                                       endedEarly = params.EndedEarly;
                                       return ok;
                                     });
    ExpectNoBadCut(sweep);
    // At least one cut must be reported as ended early, and at least one late cut must give the
    // whole image.
    EXPECT_GT(sweep.endedEarly, 0);
    EXPECT_GT(sweep.whole, 0);
  }
}

TEST(PngReader, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // Made as 1 x 1 and patched: the header alone declares 65535 x 65535.
  PngOptions o;
  o.width = o.height = 1;
  o.sample = [](int, int, int) { return uint16_t{0}; };
  Bytes bytes = MakePng(o);
  for (int i = 0; i < 2; ++i) {
    // Width sits at bytes 16..19 and height at 20..23, big-endian after the signature, IHDR length
    // and type; each becomes 0x0000FFFF.
    bytes[16 + 4 * i] = 0, bytes[17 + 4 * i] = 0, bytes[18 + 4 * i] = 0xFF,
                   bytes[19 + 4 * i] = 0xFF;
  }
  // The IHDR CRC must be fixed for libpng to reach the size check.
  const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data() + 12, 17);
  // The CRC covers IHDR's type and its 13 data bytes, 17 in all from offset 12, and is stored
  // big-endian at 29..32.
  for (int i = 0; i < 4; ++i) bytes[29 + i] = (crc >> (24 - 8 * i)) & 0xFF;
  Bitmap bitmap;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadBytes(*MakePngReader(), bytes, bitmap));
  // 65535 x 65535 pixels at 3 bytes each would be about 12.9 GB; returning within two seconds
  // shows the size was rejected from the header.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace pictavo
