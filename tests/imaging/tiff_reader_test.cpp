/*
 * Tests the TIFF reader on files built by the fixtures. MakeTiff turns TiffPage descriptions into
 * files, and MakeRawTiff drives libtiff directly for sample layouts MakeTiff does not pack. Each
 * page's pixels come from a sample function of (x, y, channel), and the expected colours are
 * computed from the same function. The tests cover bilevel, colour, gray, palette, CMYK, Lab and
 * alpha pages, multipage files, damaged or oversized headers, and uncommon depths. For cut files,
 * DirectoriesFirst rewrites a file so every directory precedes the data. Cuts are then made inside
 * the data and compared with a reference read of the whole rewritten file.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "support/cut_file_checks.h"
#include "support/formats_test_util.h"
#include "support/loading_checks.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using namespace test;

// Alternates every three columns and flips on each row: at y 0, columns 0–2 give 0 and 3–5 give 1;
// at y 1 the pattern reverses.
uint16_t Stripes(int x, int y, int) { return static_cast<uint16_t>(((x / 3) + y) & 1); }
// A per-channel ramp that stays within 0..255: for example (1, 2, 0) gives 13 + 14 = 27, and each
// channel is offset by 85 from the one before.
uint16_t Colour(int x, int y, int c) {
  return static_cast<uint16_t>((x * 13 + y * 7 + c * 85) & 0xFF);
}

// Packs channels 0, 1 and 2 as the high, middle and low bytes of 0xRRGGBB, the form the RGB
// comparisons use.
uint32_t ColourRgb(int x, int y) {
  return uint32_t{Colour(x, y, 0)} << 16 | uint32_t{Colour(x, y, 1)} << 8 | Colour(x, y, 2);
}

// 37 columns is not a multiple of 8, so every packed 1-bit row ends in a partly used byte.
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
  // JPEG strips need a multiple of 8 rows; elsewhere 5 rows gives 30 strips over the 150 rows.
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
        // With min-is-white the stored 0 is white, so the expected pf1g bit (1 = white) is the
        // inverse of the stored stripe; with min-is-black it equals it.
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
    // Lossless cases must match ColourRgb at every pixel. JPEG only has to stay close, on the blue
    // channel only (the low byte), as a mean absolute error below 12 per pixel.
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
  // x × 257 spreads x over 16 bits so that its top byte is x again; for example 36 × 257 = 9252
  // has top byte 36, giving 0x242424.
  gray16.sample = [](int x, int, int) { return static_cast<uint16_t>(x * 257); };

  TiffPage palette = Bilevel(COMPRESSION_NONE, PHOTOMETRIC_PALETTE);
  // Values go in TIFF colormap order, all reds then all greens then all blues, two entries each
  // for 1-bit indexes.
  palette.colormap = {0, 65535, 65535, 0, 0, 0};

  TiffPage cmyk = Rgb8(COMPRESSION_LZW);
  cmyk.samplesPerPixel = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  // Only channel 1 (magenta ink) is full, so the expected colour is 0xFF00FF.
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
    // For associated alpha the colour is stored premultiplied: straight 200 at alpha 128 stores
    // (200 × 128 + 127) / 255 = 100. The reader must divide back to within 2 of 200.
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
      // At alpha 0 a premultiplied colour carries nothing, so only alpha is checked there.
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
  // Three channels of eight entries each. Only the first two entries per channel are copied below,
  // so index 1 is red and index 0 is black.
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
    // The largest value at this depth, used to scale alpha both ways.
    const int max = (1 << c.bits) - 1;
    if (c.photometric == PHOTOMETRIC_PALETTE) {
      const size_t n = size_t{1} << c.bits;
      // A map needs 2^bits entries per channel, so a 4-bit page gets 16 and an 8-bit page 256; all
      // entries past the first two stay black.
      page.colormap.assign(3 * n, 0);
      for (int ch = 0; ch < 3; ++ch) {
        for (size_t i = 0; i < 2; ++i) page.colormap[ch * n + i] = palette[ch * 8 + i];
      }
    }
    page.sample = [&](int x, int, int ch) -> uint16_t {
      const int a = alphaAt(x);
      // Alpha is the sample after the colour samples, stored as a × max / 255 rounded down.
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
        // Expected alpha rounds the stored value back to 8 bits. For 4 bits, 128 stores 128 × 15 /
        // 255 = 7 and reads back as (7 × 255 + 7) / 15 = 119.
        const int a = alphaAt(x), stored = a * max / 255;
        if (Alpha(bitmap, x, y) != (stored * 255 + max / 2) / max) ++wrong;
        if (a == 0) continue;
        const uint32_t got = Rgb(bitmap, x, y);
        for (int shift = 0; shift < 24; shift += 8) {
          // Each channel may differ from the expected colour by at most 2.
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
      // L runs over 0..range-1, and a and b are scaled by range / 256. CIELAB stores a and b as
      // two's complement: at 8 bits, -79 wraps to (-79 + 256) % 256 = 177. ICCLAB adds range / 2
      // instead, giving 49 for the same value.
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
          // The tolerance is 16 for channels expected to be 0 and 3 for the others.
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
  // FrameCount counts the pages from the directories alone.
  EXPECT_EQ(MakeTiffReader()->FrameCount({bytes.data(), bytes.size()}), 2);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  EXPECT_EQ(params.DpiX, 200);
  // The parameters are reset, so the second read starts from defaults with only FrameIndex set.
  params = ImageParams();
  params.FrameIndex = 1;
  ASSERT_TRUE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  params.FrameIndex = 2;
  // Past the last page and below zero, a frame index must fail.
  EXPECT_FALSE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
  params.FrameIndex = -1;
  EXPECT_FALSE(ReadBytes(*MakeTiffReader(), bytes, bitmap, &params));
}

// Rewrites the value of a SHORT or LONG tag in the first directory of a
// little-endian TIFF.
void PatchTag(Bytes& b, uint16_t tag, uint32_t value) {
  // Classic TIFF keeps the first directory's offset in bytes 4–7. The top byte is widened before
  // the 24-bit shift so that the shift does not overflow int.
  const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | uint32_t{b[7]} << 24;
  const int count = b[ifd] | b[ifd + 1] << 8;
  for (int i = 0; i < count; ++i) {
    // Each 12-byte entry holds tag, type, count and then a 4-byte value or offset.
    const size_t at = ifd + 2 + 12 * i;
    if ((b[at] | b[at + 1] << 8) != tag) continue;
    const int type = b[at + 2] | b[at + 3] << 8;
    // Type 3 (SHORT) takes the low two bytes and any other type all four. With several strips this
    // field holds the offset of the value array rather than a value.
    for (int k = 0; k < (type == 3 ? 2 : 4); ++k) b[at + 8 + k] = (value >> (8 * k)) & 0xFF;
    return;
  }
  ADD_FAILURE() << "no tag " << tag;
}

TEST(TiffReader, DamagedOrHostileDataFailsPlainly) {
  const Bytes good = MakeTiff({Rgb8(COMPRESSION_LZW)});
  // libtiff writes the directory after the data: cut, the file has none.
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
    // Each refusal must also come within two seconds, so oversized headers are rejected without
    // working through every row.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
  }
  // Five bytes end before a full 4-byte directory offset, so no page can be counted.
  const Bytes text = {'I', 'I', 42, 0, 'x'};
  EXPECT_EQ(MakeTiffReader()->FrameCount({text.data(), text.size()}), 0);
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

using namespace test;

// A classic little-endian TIFF laid out again with every directory (and
// its values) first and the image data after them, as scanners and many
// other writers store files: cut, such a file keeps its directories.
struct DataAfterDirectories {
  Bytes bytes;
  std::vector<size_t> pageData;  // where each page's data begins
};

// Parses a classic little-endian TIFF and returns the same pages re-laid out as header, then each
// directory followed by its out-of-line values, then every page's strip or tile data in order. The
// planning pass and the writing pass must give each directory the same size, or the rewritten
// offsets point at the wrong bytes.
DataAfterDirectories DirectoriesFirst(const Bytes& in) {
  const auto u16 = [&](size_t at) { return uint32_t{in.at(at)} | uint32_t{in.at(at + 1)} << 8; };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  // Byte sizes of TIFF field types 1 to 12, indexed by type number.
  static const int kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  struct Entry {
    uint32_t tag, type, count;
    Bytes value;
  };
  struct Page {
    std::vector<Entry> entries;
    std::vector<Bytes> pieces;
    size_t offsetsEntry = 0;
  };
  std::vector<Page> pages;
  // Follows the chain of next-directory offsets, each stored just after its directory's entries,
  // until an offset of 0.
  for (uint32_t ifd = u32(4); ifd != 0; ifd = u32(ifd + 2 + 12 * u16(ifd))) {
    Page page;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < u16(ifd); ++i) {
      const size_t at = ifd + 2 + 12 * i;
      Entry e{u16(at), u16(at + 2), u32(at + 4), {}};
      const size_t size = static_cast<size_t>(kTypeSize[e.type]) * e.count;
      // Values longer than four bytes live at the offset the entry gives; shorter ones sit in the
      // entry itself.
      const size_t from = size > 4 ? u32(at + 8) : at + 8;
      e.value.assign(in.begin() + from, in.begin() + from + size);
      // Tags 273 and 324 are strip and tile offsets; 279 and 325 are their byte counts. Each may
      // be SHORT or LONG.
      if (e.tag == 273 || e.tag == 324 || e.tag == 279 || e.tag == 325) {
        auto& values = e.tag == 273 || e.tag == 324 ? offsets : counts;
        for (uint32_t k = 0; k < e.count; ++k)
          values.push_back(e.type == 3 ? u16(from + 2 * k) : u32(from + 4 * k));
      }
      if (e.tag == 273 || e.tag == 324) page.offsetsEntry = page.entries.size();
      page.entries.push_back(e);
    }
    for (size_t k = 0; k < offsets.size(); ++k)
      page.pieces.emplace_back(in.begin() + offsets[k], in.begin() + offsets[k] + counts.at(k));
    Entry& o = page.entries[page.offsetsEntry];
    // The offsets entry becomes LONG with zeroed values, to be filled in once the new data
    // positions are known.
    o.type = 4;
    o.value.assign(4 * o.count, 0);
    pages.push_back(std::move(page));
  }
  // Where everything goes: directories and their values, then the data.
  size_t at = 8;
  std::vector<size_t> directoryAt;
  for (const Page& page : pages) {
    directoryAt.push_back(at);
    at += 2 + 12 * page.entries.size() + 4;
    // Out-of-line values are padded to an even length, as the write loop does with its extra zero
    // byte.
    for (const Entry& e : page.entries) at += e.value.size() > 4 ? (e.value.size() + 1) / 2 * 2 : 0;
  }
  DataAfterDirectories result;
  for (Page& page : pages) {
    // Data start after all directories, and each page's pieces follow the previous page's in the
    // same order they are appended at the end.
    result.pageData.push_back(at);
    Entry& o = page.entries[page.offsetsEntry];
    for (size_t k = 0; k < page.pieces.size(); ++k) {
      put32(o.value, 4 * k, static_cast<uint32_t>(at));
      at += page.pieces[k].size();
    }
  }
  Bytes& out = result.bytes;
  out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  put32(out, 4, 8);
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& entries = pages[p].entries;
    const size_t directory = out.size();
    out.resize(directory + 2 + 12 * entries.size() + 4, 0);
    // Only the low byte of the entry count is written; the high byte stays 0 from the resize.
    out[directory] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const size_t slot = directory + 2 + 12 * i;
      out[slot] = e.tag & 0xFF, out[slot + 1] = e.tag >> 8, out[slot + 2] = e.type & 0xFF;
      put32(out, slot + 4, e.count);
      if (e.value.size() <= 4) {
        std::copy(e.value.begin(), e.value.end(), out.begin() + slot + 8);
      } else {
        put32(out, slot + 8, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), e.value.begin(), e.value.end());
        if (out.size() % 2) out.push_back(0);
      }
    }
    // Each directory links to the next page's planned position, and the last links to 0.
    put32(out, directory + 2 + 12 * entries.size(),
          p + 1 < pages.size() ? static_cast<uint32_t>(directoryAt[p + 1]) : 0);
  }
  for (const Page& page : pages)
    for (const Bytes& piece : page.pieces) out.insert(out.end(), piece.begin(), piece.end());
  return result;
}

TiffPage Busy(int compression) {
  TiffPage p = Rgb8(compression);
  p.width = 120;
  p.height = 100;
  p.rowsPerStrip = 8;
  // Grain over a gradient: neither compresses to nothing, never white.
  p.sample = [](int x, int y, int c) {
    // A multiplicative hash of x, y and channel whose top four bits add grain of 0 to 15 on top of
    // the gradient.
    const uint32_t h = ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u + c)) * 2654435761u;
    // % 240 keeps every sample at or below 239, so a 255 can only come from the reader's white
    // fill.
    return static_cast<uint16_t>((x + y + c * 40 + (h >> 28)) % 240);
  };
  return p;
}

// A file that stops short keeps the strips or tiles it holds, the rest
// white, and says so; earlier pages are whole; a page whose data the file
// holds none of, or a cut inside the directories, is damage, and so is
// data that are all there but do not decode.
TEST(TiffReader, FilesThatEndEarlyKeepWhatTheyHold) {
  TiffPage tiles = Busy(COMPRESSION_ADOBE_DEFLATE);
  tiles.tiled = true;
  TiffPage alpha = Busy(COMPRESSION_LZW);
  alpha.samplesPerPixel = 4;
  alpha.extraSample = EXTRASAMPLE_UNASSALPHA;
  TiffPage gray = Busy(COMPRESSION_PACKBITS);
  gray.samplesPerPixel = 1;
  gray.photometric = PHOTOMETRIC_MINISBLACK;
  TiffPage ycbcr = Busy(COMPRESSION_JPEG);
  ycbcr.photometric = PHOTOMETRIC_YCBCR;
  ycbcr.rowsPerStrip = 16;
  const auto bilevel = [](int compression, bool tiled) {
    TiffPage p = Bilevel(compression, PHOTOMETRIC_MINISWHITE);
    p.width = 400;
    p.height = 96;
    p.rowsPerStrip = 8;
    p.tiled = tiled;
    p.sample = [](int x, int y, int) {
      return static_cast<uint16_t>(
          (((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) * 2654435761u) >> 31);
    };
    return p;
  };
  // One strip for the whole page: the rows its bytes hold are kept.
  const auto oneStrip = [](TiffPage p, int compression, int predictor = 0) {
    // One strip spanning every row, so a cut falls inside the only strip.
    p.rowsPerStrip = p.height;
    p.compression = compression;
    p.predictor = predictor;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<TiffPage> pages;  // the last one is cut
    bool strips;
  };
  const Case cases[] = {
      {"uncompressed strips", {Busy(COMPRESSION_NONE)}, true},
      {"LZW strips", {Busy(COMPRESSION_LZW)}, true},
      {"Deflate strips", {Busy(COMPRESSION_ADOBE_DEFLATE)}, true},
      {"PackBits gray strips", {gray}, true},
      {"LZW strips with alpha", {alpha}, true},
      {"Deflate tiles", {tiles}, false},
      {"JPEG YCbCr strips", {ycbcr}, true},
      {"bilevel group 4 strips", {bilevel(COMPRESSION_CCITTFAX4, false)}, true},
      {"uncompressed, one strip", {oneStrip(Busy(0), COMPRESSION_NONE)}, true},
      {"LZW, one strip", {oneStrip(Busy(0), COMPRESSION_LZW)}, true},
      {"LZW with a predictor, one strip",
       {oneStrip(Busy(0), COMPRESSION_LZW, PREDICTOR_HORIZONTAL)},
       true},
      {"Deflate gray with a predictor, one strip",
       {oneStrip(gray, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL)},
       true},
      {"PackBits gray, one strip", {oneStrip(gray, COMPRESSION_PACKBITS)}, true},
      {"bilevel uncompressed, one strip",
       {oneStrip(bilevel(COMPRESSION_NONE, false), COMPRESSION_NONE)},
       true},
      {"bilevel PackBits tiles", {bilevel(COMPRESSION_PACKBITS, true)}, false},
      {"three pages, the last cut",
       {Busy(COMPRESSION_LZW), gray, Busy(COMPRESSION_ADOBE_DEFLATE)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Directories first means any cut inside the data still leaves every page's directory
    // readable.
    const DataAfterDirectories whole = DirectoriesFirst(MakeTiff(c.pages));
    const int last = static_cast<int>(c.pages.size()) - 1;
    std::vector<Bitmap> reference(c.pages.size());
    for (int page = 0; page <= last; ++page) {
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakeTiffReader(), whole.bytes, reference[page], params, page));
      EXPECT_FALSE(params.EndedEarly);
    }
    const size_t data = whole.pageData[last];
    // The cut page must have more than 1000 bytes of data, so each fraction below cuts well inside
    // it.
    ASSERT_LT(data + 1000, whole.bytes.size());
    for (const double share : {0.3, 0.6, 0.9}) {
      SCOPED_TRACE(share);
      // Cuts fall at 30, 60 and 90 percent of the bytes after the last page's data start, which
      // are that page's data.
      const Bytes cut =
          Cut(whole.bytes, data + static_cast<size_t>((whole.bytes.size() - data) * share));
      // Every directory precedes the cut, so all pages are still counted.
      EXPECT_EQ(MakeTiffReader()->FrameCount(View(cut)), last + 1);
      auto sequence = MakeTiffReader()->OpenSequence(View(cut), DecodeRequest{});
      for (int page = 0; page <= last; ++page) {
        Bitmap bitmap;
        ImageParams params;
        ASSERT_TRUE(ReadFrame(*MakeTiffReader(), cut, bitmap, params, page)) << page;
        EXPECT_EQ(params.EndedEarly, page == last) << page;
        const CutComparison compared = CompareCut(bitmap, reference[page]);
        EXPECT_EQ(compared.stray, 0) << page;
        EXPECT_GT(compared.kept, 0) << page;
        // Earlier pages must match their references fully; only the cut page may have white fill.
        EXPECT_EQ(compared.whitened > 0, page == last) << page;
        if (page == last && c.strips) {
          // With strips, the kept part must be whole leading rows followed by white; tiles are not
          // checked this way.
          EXPECT_TRUE(compared.RowsThenWhite(reference[page].Height())) << compared.sameLeadingRows;
        }
        // Pages read in order from one handle say the same.
        Bitmap inOrder;
        const DecodeResult result = sequence->Next(page, inOrder);
        ASSERT_TRUE(result) << page;
        EXPECT_EQ(result.EndedEarly, page == last) << page;
        // Reading through one sequence must give the same pixels as the separate read.
        EXPECT_EQ(CompareCut(inOrder, bitmap).kept, bitmap.Width() * bitmap.Height()) << page;
      }
    }
    Bitmap bitmap;
    ImageParams params;
    // A cut exactly at the last page's data start leaves that page no data, which counts as
    // damage.
    EXPECT_FALSE(ReadFrame(*MakeTiffReader(), Cut(whole.bytes, data), bitmap, params, last));
    for (const size_t n : {size_t{6}, size_t{40}}) {
      // A 6-byte cut ends inside the 8-byte header, and a 40-byte cut ends inside the first
      // directory.
      EXPECT_FALSE(ReadFrame(*MakeTiffReader(), Cut(whole.bytes, n), bitmap, params)) << n;
    }
  }
}

// Cut at every byte, a page reads as nothing, or as the whole file's with
// white for the rest and the early end said, or whole.
TEST(TiffReader, EveryCutKeepsOnlyWhatTheFileHolds) {
  // Shrinks each page to 40 x 36 so that cutting at every byte stays quick.
  const auto small = [](TiffPage p, int rowsPerStrip, int predictor = 0) {
    p.width = 40;
    p.height = 36;
    p.rowsPerStrip = rowsPerStrip;
    p.predictor = predictor;
    return p;
  };
  TiffPage tiles = small(Busy(COMPRESSION_LZW), 0);
  tiles.tiled = true;
  TiffPage bilevel = Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
  // 11 rows at 3 rows a strip give 4 strips.
  bilevel.rowsPerStrip = 3;
  struct Case {
    const char* what;
    TiffPage page;
    bool strips;
  };
  const Case cases[] = {
      {"LZW strips", small(Busy(COMPRESSION_LZW), 5), true},
      {"LZW with a predictor, one strip", small(Busy(COMPRESSION_LZW), 36, PREDICTOR_HORIZONTAL),
       true},
      {"PackBits, one strip", small(Busy(COMPRESSION_PACKBITS), 36), true},
      {"Deflate with a predictor, one strip",
       small(Busy(COMPRESSION_ADOBE_DEFLATE), 36, PREDICTOR_HORIZONTAL), true},
      {"LZW tiles", tiles, false},
      {"bilevel group 4 strips", bilevel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes whole = DirectoriesFirst(MakeTiff({c.page})).bytes;
    Bitmap reference;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeTiffReader(), whole, reference, params));
    const CutSweep sweep = SweepCuts(whole, 0, reference, c.strips,
                                     [](const Bytes& cut, Bitmap& bitmap, bool& endedEarly) {
                                       ImageParams p;
                                       const bool ok = ReadFrame(*MakeTiffReader(), cut, bitmap, p);
                                       endedEarly = p.EndedEarly;
                                       return ok;
                                     });
    ExpectNoBadCut(sweep);
    // The data come last: every cut loses some.
    EXPECT_GT(sweep.endedEarly, 0);
    // The data end the rewritten file, so no cut should read as whole.
    EXPECT_EQ(sweep.whole, 0);
  }
}

// Undecodable data before the end stay damage even when the file is cut.
TEST(TiffReader, DamageBeforeAnEarlyEndStillFails) {
  const DataAfterDirectories whole = DirectoriesFirst(MakeTiff({Busy(COMPRESSION_ADOBE_DEFLATE)}));
  // Keeps 90 percent of the file, so the page ends early.
  Bytes bytes = Cut(whole.bytes, whole.bytes.size() * 9 / 10);
  // The flipped byte is the first byte of the first strip's data.
  bytes[whole.pageData[0]] ^= 0xFF;  // the first strip's zlib header
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeTiffReader(), bytes, bitmap, params));
}

// A one-strip page of samples the fixtures' writer does not pack: depths
// between the byte sizes and 32-bit integers and floats, written as given.
struct RawPage {
  int width = 4;
  int height = 1;
  int samples = 1;
  int bits = 8;
  int format = SAMPLEFORMAT_UINT;
  int photometric = PHOTOMETRIC_MINISBLACK;
  std::vector<uint8_t> data;
  double statedLow = 0, statedHigh = 0;  // SMin/SMaxSampleValue when they differ
};

Bytes MakeRawTiff(const RawPage& page) {
  TempDir dir;
  const std::string path = dir.File("raw.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
  // The stated range is written only when low and high differ, so the default 0, 0 writes neither
  // tag.
  if (page.statedHigh != page.statedLow) {
    TIFFSetField(tif, TIFFTAG_SMINSAMPLEVALUE, page.statedLow);
    TIFFSetField(tif, TIFFTAG_SMAXSAMPLEVALUE, page.statedHigh);
  }
  std::vector<uint8_t> data = page.data;
  // The whole page is one strip, written with the bytes exactly as given.
  EXPECT_GE(TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())), 0);
  TIFFClose(tif);
  return ReadFileBytes(path);
}

// Values of bits each, packed from the most significant bit.
std::vector<uint8_t> PackBits(const std::vector<uint32_t>& values, int bits) {
  // Bits are packed most significant first. {0, 7, 3, 4} at 3 bits is 000 111 011 100, giving
  // bytes 0x1D and 0xC0.
  std::vector<uint8_t> out((values.size() * bits + 7) / 8);
  size_t bit = 0;
  for (uint32_t v : values)
    for (int b = bits - 1; b >= 0; --b, ++bit)
      if (v >> b & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> bit % 8);
  return out;
}

template <typename T>
std::vector<uint8_t> Native(const std::vector<T>& values) {
  // The bytes are in the host's order, which is how TIFFWriteEncodedStrip takes samples wider than
  // a byte.
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// Scanners write 10-, 12- and 14-bit grey; instruments write 32-bit
// integers and floats, shown over the range the file states or, failing
// that, over the page's own values.
TEST(TiffReader, DepthsBetweenBytesAndWideSamplesGiveTheirLevels) {
  const auto gray = [](int bits, std::vector<uint32_t> values) {
    RawPage page;
    // One pixel per value, so the width follows the value count.
    page.width = static_cast<int>(values.size());
    page.bits = bits;
    page.data = PackBits(values, bits);
    return page;
  };
  // Three RGB pixels of three 10-bit samples: red, green and a mid gray of 512.
  RawPage rgb10 = gray(10, {1023, 0, 0, 0, 1023, 0, 512, 512, 512});
  rgb10.width = 3;
  rgb10.samples = 3;
  rgb10.photometric = PHOTOMETRIC_RGB;
  RawPage floats;
  floats.bits = 32;
  floats.format = SAMPLEFORMAT_IEEEFP;
  floats.data = Native<float>({0.f, 0.25f, 1.f, 0.5f});
  RawPage wideFloats = floats;
  wideFloats.data = Native<float>({-5.f, 0.f, 5.f, std::nanf("")});
  RawPage signedInts = floats;
  signedInts.format = SAMPLEFORMAT_INT;
  signedInts.data = Native<int32_t>({-1000, 0, 1000, 500});
  RawPage unsignedInts = signedInts;
  unsignedInts.format = SAMPLEFORMAT_UINT;
  unsignedInts.data = Native<uint32_t>({0, 100, 200, 4000000000u});
  RawPage stated = unsignedInts;
  stated.data = Native<uint32_t>({0, 50, 100, 400});
  stated.statedLow = 0;
  stated.statedHigh = 100;
  RawPage flat = signedInts;
  flat.data = Native<int32_t>({7, 7, 7, 7});

  struct Case {
    const char* what;
    RawPage page;
    std::vector<uint32_t> rgb;
  };
  // Levels are scaled to the depth's full range and rounded: 3-bit 3 gives 109 (0x6D), and 12-bit
  // 2048 gives 128. Floats beyond 0..1 and 32-bit integers use the page's own low and high, so
  // signed 500 over -1000..1000 gives 191 (0xBF). NaN reads as 0, a stated range clips 400 to 255,
  // and a page of one value gives mid gray.
  const Case cases[] = {
      {"3-bit", gray(3, {0, 7, 3, 4}), {0x000000, 0xFFFFFF, 0x6D6D6D, 0x929292}},
      {"12-bit", gray(12, {0, 4095, 2048, 16}), {0x000000, 0xFFFFFF, 0x808080, 0x010101}},
      {"15-bit", gray(15, {0, 32767, 16384, 128}), {0x000000, 0xFFFFFF, 0x808080, 0x010101}},
      {"10-bit RGB", rgb10, {0xFF0000, 0x00FF00, 0x808080}},
      {"float 0..1", floats, {0x000000, 0x404040, 0xFFFFFF, 0x808080}},
      {"float beyond 0..1, NaN", wideFloats, {0x000000, 0x808080, 0xFFFFFF, 0x000000}},
      {"signed 32-bit", signedInts, {0x000000, 0x808080, 0xFFFFFF, 0xBFBFBF}},
      {"unsigned 32-bit", unsignedInts, {0x000000, 0x000000, 0x000000, 0xFFFFFF}},
      {"stated range", stated, {0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF}},
      {"one value", flat, {0x808080, 0x808080, 0x808080, 0x808080}},
  };
  for (const auto& c : cases) {
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeTiffReader(), MakeRawTiff(c.page), bitmap)) << c.what;
    ASSERT_EQ(bitmap.Width(), c.page.width) << c.what;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = bitmap.Row(0) + 3 * x;
      // Each pixel's bytes are read with red last in memory, so p[2] becomes the high byte of
      // 0xRRGGBB.
      const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      EXPECT_EQ(rgb, c.rgb[static_cast<size_t>(x)]) << c.what << " x " << x;
    }
  }
}

}  // namespace
}  // namespace pictavo
