#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>

#include "support/loading_checks.h"

namespace pictavo {
namespace {

using namespace test;

uint16_t Stripes(int x, int y, int) { return static_cast<uint16_t>(((x / 3) + y) & 1); }
uint16_t Colour(int x, int y, int c) {
  return static_cast<uint16_t>((x * 13 + y * 7 + c * 85) & 0xFF);
}

uint32_t ColourRgb(int x, int y) {
  return uint32_t{Colour(x, y, 0)} << 16 | uint32_t{Colour(x, y, 1)} << 8 | Colour(x, y, 2);
}

TiffPage Bilevel(int compression, int photometric) {
  TiffPage p;
  p.width = 37;
  p.height = 11;
  p.bitsPerSample = 1;
  p.samplesPerPixel = 1;
  p.photometric = photometric;
  p.compression = compression;
  p.sample = Stripes;
  return p;
}

TiffPage Rgb8(int compression) {
  TiffPage p;
  p.width = 37;
  p.height = 150;  // several bands of strips or tiles
  p.compression = compression;
  p.rowsPerStrip = compression == COMPRESSION_JPEG ? 8 : 5;
  p.sample = Colour;
  return p;
}

// Bilevel pages load as pf1g with 1 = white, whichever value the file
// stores for white, for every compression libtiff decodes.
TEST(TiffReader, BilevelPagesForEveryCompression) {
  struct Case {
    const char* what;
    TiffPage page;
  };
  TiffPage tiled = Bilevel(COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE);
  tiled.width = 40;
  tiled.tiled = true;
  const Case cases[] = {
      {"none min-is-white", Bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE)},
      {"none min-is-black", Bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK)},
      {"CCITT modified Huffman", Bilevel(COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE)},
      {"CCITT group 3", Bilevel(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE)},
      {"CCITT group 4", Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)},
      {"group 4 min-is-black", Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK)},
      {"LZW", Bilevel(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK)},
      {"tiled PackBits", tiled},
  };
  for (const auto& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({c.page}), bitmap)) << c.what;
    ASSERT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g) << c.what;
    ASSERT_EQ(bitmap.Width(), c.page.width) << c.what;
    const bool whiteIsZero = c.page.photometric == PHOTOMETRIC_MINISWHITE;
    int mismatches = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const int white = whiteIsZero ? !Stripes(x, y, 0) : Stripes(x, y, 0);
        mismatches += Bit(bitmap, x, y) != white;
      }
    }
    EXPECT_EQ(mismatches, 0) << c.what;
  }
}

TEST(TiffReader, ColourPagesForEveryCompression) {
  struct Case {
    const char* what;
    TiffPage page;
    bool exact;
  };
  TiffPage tiled = Rgb8(COMPRESSION_ADOBE_DEFLATE);
  tiled.tiled = true;
  tiled.width = 48;
  const Case cases[] = {
      {"none", Rgb8(COMPRESSION_NONE), true},
      {"LZW", Rgb8(COMPRESSION_LZW), true},
      {"Deflate", Rgb8(COMPRESSION_DEFLATE), true},
      {"Adobe Deflate", Rgb8(COMPRESSION_ADOBE_DEFLATE), true},
      {"PackBits", Rgb8(COMPRESSION_PACKBITS), true},
      {"tiled Deflate", tiled, true},
      {"JPEG", Rgb8(COMPRESSION_JPEG), false},
  };
  for (const auto& c : cases) {
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({c.page}), bitmap, &params)) << c.what;
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB) << c.what;
    EXPECT_EQ(params.SourceWidth, c.page.width);
    EXPECT_FALSE(bitmap.HasAlpha());
    if (c.exact) {
      EXPECT_EQ(CountRgbMismatches(bitmap, ColourRgb), 0) << c.what;
    } else {
      // Lossy: close to the source on average.
      long total = 0;
      for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x)
          total += std::abs(int(Rgb(bitmap, x, y) & 0xFF) - Colour(x, y, 2));
      }
      EXPECT_LT(total / (bitmap.Width() * bitmap.Height()), 12) << c.what;
    }
  }
}

TEST(TiffReader, GrayPaletteSixteenBitAndCmykBecomeColour) {
  TiffPage gray16 = Rgb8(COMPRESSION_NONE);
  gray16.samplesPerPixel = 1;
  gray16.bitsPerSample = 16;
  gray16.photometric = PHOTOMETRIC_MINISBLACK;
  gray16.sample = [](int x, int, int) { return static_cast<uint16_t>(x * 257); };

  TiffPage palette = Bilevel(COMPRESSION_NONE, PHOTOMETRIC_PALETTE);
  palette.colormap = {0, 65535, 65535, 0, 0, 0};

  TiffPage cmyk = Rgb8(COMPRESSION_LZW);
  cmyk.samplesPerPixel = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.sample = [](int, int, int c) {
    return static_cast<uint16_t>(c == 1 ? 255 : 0);
  };  // magenta ink

  struct Case {
    const char* what;
    TiffPage page;
    std::function<uint32_t(int, int)> rgb;
  };
  const Case cases[] = {
      {"16-bit gray", gray16, [](int x, int) { return 0x010101u * static_cast<uint32_t>(x); }},
      // Reds 0, 65535; greens 65535, 0; blues 0, 0: index 0 green, index 1 red.
      {"1-bit palette", palette,
       [](int x, int y) { return Stripes(x, y, 0) ? 0xFF0000u : 0x00FF00u; }},
      {"CMYK", cmyk, [](int, int) { return 0xFF00FFu; }},
  };
  for (const auto& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({c.page}), bitmap)) << c.what;
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB) << c.what;
    EXPECT_EQ(CountRgbMismatches(bitmap, c.rgb), 0) << c.what;
  }
}

TEST(TiffReader, ExtraAlphaSamplesBecomeAnAlphaChannel) {
  for (const int kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    TiffPage page = Rgb8(COMPRESSION_LZW);
    page.samplesPerPixel = 4;
    page.extraSample = kind;
    // Alpha 0, 128 or 255 by column; associated colour is premultiplied.
    auto alphaAt = [](int x) { return x % 3 == 0 ? 0 : x % 3 == 1 ? 128 : 255; };
    page.sample = [&](int x, int y, int c) -> uint16_t {
      if (c == 3) return static_cast<uint16_t>(alphaAt(x));
      const int straight = c == 0 ? 200 : c == 1 ? 100 : 50;
      (void)y;
      return static_cast<uint16_t>(
          kind == EXTRASAMPLE_ASSOCALPHA ? (straight * alphaAt(x) + 127) / 255 : straight);
    };
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({page}), bitmap)) << kind;
    ASSERT_TRUE(bitmap.HasAlpha()) << kind;
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(Alpha(bitmap, x, 2), alphaAt(x)) << kind << " x " << x;
      if (alphaAt(x) == 0) continue;
      const uint32_t rgb = Rgb(bitmap, x, 2);
      EXPECT_NEAR(static_cast<int>(rgb >> 16), 200, 2) << kind << " x " << x;
      EXPECT_NEAR(static_cast<int>((rgb >> 8) & 0xFF), 100, 2) << kind << " x " << x;
      EXPECT_NEAR(static_cast<int>(rgb & 0xFF), 50, 2) << kind << " x " << x;
    }
  }
}

// Alpha beside gray, palette and CMYK colour, straight or premultiplied,
// at every sample depth and in tiles as in strips.
TEST(TiffReader, AlphaBesideEveryKindOfColour) {
  auto alphaAt = [](int x) { return x % 3 == 0 ? 0 : x % 3 == 1 ? 128 : 255; };
  struct Case {
    const char* what;
    int photometric;
    int bits;
    int samples;  // colour samples; one alpha sample follows
    int extraSample;
    std::vector<uint16_t> colour;  // stored straight, at the sample depth
    uint32_t rgb;                  // expected where alpha is not 0
    bool tiled = false;
  };
  const std::vector<uint16_t> palette = {0, 65535, 0, 0, 0, 0, 65535, 0, 0, 0, 0, 0, 0,
                                         0, 0,     0, 0, 0, 0, 65535, 0, 0, 0, 0};  // entry 1 red
  const Case cases[] = {
      {"gray unassociated", PHOTOMETRIC_MINISBLACK, 8, 1, EXTRASAMPLE_UNASSALPHA, {100}, 0x646464},
      {"gray associated", PHOTOMETRIC_MINISBLACK, 8, 1, EXTRASAMPLE_ASSOCALPHA, {100}, 0x646464},
      {"gray 16-bit", PHOTOMETRIC_MINISBLACK, 16, 1, EXTRASAMPLE_UNASSALPHA, {100 * 257}, 0x646464},
      {"gray tiled", PHOTOMETRIC_MINISBLACK, 8, 1, EXTRASAMPLE_ASSOCALPHA, {100}, 0x646464, true},
      {"white is zero", PHOTOMETRIC_MINISWHITE, 8, 1, EXTRASAMPLE_UNASSALPHA, {55}, 0xC8C8C8},
      {"palette", PHOTOMETRIC_PALETTE, 8, 1, EXTRASAMPLE_UNASSALPHA, {1}, 0xFF0000},
      {"palette 4-bit", PHOTOMETRIC_PALETTE, 4, 1, EXTRASAMPLE_UNASSALPHA, {1}, 0xFF0000},
      {"CMYK", PHOTOMETRIC_SEPARATED, 8, 4, EXTRASAMPLE_UNASSALPHA, {0, 255, 0, 0}, 0xFF00FF},
      {"CMYK associated",
       PHOTOMETRIC_SEPARATED,
       8,
       4,
       EXTRASAMPLE_ASSOCALPHA,
       {0, 0, 255, 0},
       0xFFFF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage page;
    page.width = 37;
    page.height = 20;
    page.tiled = c.tiled;
    page.photometric = c.photometric;
    page.bitsPerSample = c.bits;
    page.samplesPerPixel = c.samples + 1;
    page.extraSample = c.extraSample;
    page.compression = COMPRESSION_LZW;
    const int max = (1 << c.bits) - 1;
    if (c.photometric == PHOTOMETRIC_PALETTE) {
      const size_t n = size_t{1} << c.bits;
      page.colormap.assign(3 * n, 0);
      for (int ch = 0; ch < 3; ++ch) {
        for (size_t i = 0; i < 2; ++i) page.colormap[ch * n + i] = palette[ch * 8 + i];
      }
    }
    page.sample = [&](int x, int, int ch) -> uint16_t {
      const int a = alphaAt(x);
      if (ch == c.samples) return static_cast<uint16_t>(a * max / 255);
      const int v = c.colour[ch];
      const bool premultiplied =
          c.extraSample == EXTRASAMPLE_ASSOCALPHA && c.photometric != PHOTOMETRIC_PALETTE;
      return static_cast<uint16_t>(premultiplied ? (v * a + 127) / 255 : v);
    };
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({page}), bitmap));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    ASSERT_TRUE(bitmap.HasAlpha());
    int wrong = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        const int a = alphaAt(x), stored = a * max / 255;
        if (Alpha(bitmap, x, y) != (stored * 255 + max / 2) / max) ++wrong;
        if (a == 0) continue;
        const uint32_t got = Rgb(bitmap, x, y);
        for (int shift = 0; shift < 24; shift += 8) {
          if (std::abs(int((got >> shift) & 0xFF) - int((c.rgb >> shift) & 0xFF)) > 2) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// L*a*b* against D50, the colours of published conversions of sRGB
// primaries, in both encodings of a and b and both depths.
TEST(TiffReader, LabPagesGiveTheirSrgbColours) {
  struct Colour {
    double l, a, b;
    uint32_t rgb;
  };
  const Colour colours[] = {{100, 0, 0, 0xFFFFFF},
                            {0, 0, 0, 0x000000},
                            {54.29, 80.81, 69.89, 0xFF0000},
                            {87.82, -79.29, 80.99, 0x00FF00},
                            {29.57, 68.30, -112.03, 0x0000FF},
                            {50, 0, 0, 0x777777}};
  for (const int photometric : {PHOTOMETRIC_CIELAB, PHOTOMETRIC_ICCLAB}) {
    for (const int bits : {8, 16}) {
      SCOPED_TRACE(testing::Message() << photometric << " " << bits);
      TiffPage page;
      page.width = 6;
      page.height = 2;
      page.photometric = photometric;
      page.bitsPerSample = bits;
      page.samplesPerPixel = 3;
      page.sample = [&](int x, int, int ch) -> uint16_t {
        const Colour& c = colours[x];
        const double range = bits == 8 ? 256 : 65536;
        if (ch == 0) return static_cast<uint16_t>(std::lround(c.l / 100 * (range - 1)));
        const long v = std::lround((ch == 1 ? c.a : c.b) * range / 256);
        const long offset = photometric == PHOTOMETRIC_ICCLAB ? long(range / 2) : 0;
        return static_cast<uint16_t>((v + offset + long(range)) % long(range));
      };
      Bitmap bitmap;
      ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeTiff({page}), bitmap));
      for (int x = 0; x < 6; ++x) {
        const uint32_t got = Rgb(bitmap, x, 1);
        for (int shift = 0; shift < 24; shift += 8) {
          // sRGB levels rise steeply from black: there a/b rounding shows most.
          const int want = int((colours[x].rgb >> shift) & 0xFF);
          EXPECT_NEAR(int((got >> shift) & 0xFF), want, want == 0 ? 16 : 3)
              << "colour " << x << " got " << std::hex << got;
        }
      }
    }
  }
}

TEST(TiffReader, ResolutionAndPages) {
  TiffPage first = Rgb8(COMPRESSION_NONE);
  first.dpi = 200;
  TiffPage second = Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
  const Bytes bytes = MakeTiff({first, second});
  EXPECT_EQ(MakeTiffReader()->FrameCount({bytes.data(), bytes.size()}), 2);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  EXPECT_EQ(params.DpiX, 200);
  params = ImageParams();
  params.FrameIndex = 1;
  ASSERT_TRUE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  params.FrameIndex = 2;
  EXPECT_FALSE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  params.FrameIndex = -1;
  EXPECT_FALSE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
}

// Rewrites the value of a SHORT or LONG tag in the first directory of a
// little-endian TIFF.
void PatchTag(Bytes& b, uint16_t tag, uint32_t value) {
  const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | uint32_t{b[7]} << 24;
  const int count = b[ifd] | b[ifd + 1] << 8;
  for (int i = 0; i < count; ++i) {
    const size_t at = ifd + 2 + 12 * i;
    if ((b[at] | b[at + 1] << 8) != tag) continue;
    const int type = b[at + 2] | b[at + 3] << 8;
    for (int k = 0; k < (type == 3 ? 2 : 4); ++k) b[at + 8 + k] = (value >> (8 * k)) & 0xFF;
    return;
  }
  ADD_FAILURE() << "no tag " << tag;
}

TEST(TiffReader, DamagedOrHostileDataFailsPlainly) {
  const Bytes good = MakeTiff({Rgb8(COMPRESSION_LZW)});
  Bytes truncated(good.begin(), good.begin() + good.size() / 3);
  Bytes huge = good;
  PatchTag(huge, TIFFTAG_IMAGEWIDTH, 65535);
  PatchTag(huge, TIFFTAG_IMAGELENGTH, 65535);
  Bytes hugeBilevel = MakeTiff({Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)});
  PatchTag(hugeBilevel, TIFFTAG_IMAGEWIDTH, 65535);
  PatchTag(hugeBilevel, TIFFTAG_IMAGELENGTH, 65535);
  Bytes badStrips = good;
  PatchTag(badStrips, TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0);
  struct Case {
    const char* what;
    const Bytes* bytes;
  };
  const Case cases[] = {{"truncated", &truncated},
                        {"65535 x 65535 colour", &huge},
                        {"65535 x 65535 bilevel", &hugeBilevel},
                        {"strips beyond the end", &badStrips}};
  for (const auto& c : cases) {
    Bitmap bitmap;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadBytes(*MakeTiffReader(), *c.bytes, bitmap)) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
  }
  const Bytes text = {'I', 'I', 42, 0, 'x'};
  EXPECT_EQ(MakeTiffReader()->FrameCount({text.data(), text.size()}), 0);
}

}  // namespace
}  // namespace pictavo
