/*
 * Tests the DDS reader by building files in memory or loading fixture files, decoding each through
 * ReadFrame with a reader from MakeDdsReader, and checking the 24-bit RGB bitmap, its separate
 * alpha and the reported source width. DdsHeader writes the 128-byte header that every built file
 * starts with; Dx10Header and NumberedHeader build on it to select formats by number, and
 * SignedChannel and Bc6Block write compressed blocks bit by bit. SignedLevelShown, SignedBc6Shown
 * and Wrapped recompute what each signed texel should show, so expectations come from separate
 * arithmetic rather than from the reader. Truncated or inconsistent inputs are checked to fail
 * rather than decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// Pixel-format flag bits, written at offset 80 of the header and combined with | to say whether
// the code field or the bit count and masks describe the pixels.
constexpr uint32_t kFourCcFlag = 0x4, kRgbFlag = 0x40, kAlphaPixels = 0x1, kLuminance = 0x20000;

// Writes the magic, header size 124, a flags word, then height before width at offsets 0 to 19,
// zero-fills to the pixel-format block at 76, writes its size 32, pfFlags at 80, the
// four-character code (or zero) at 84, the bit count at 88 and four masks at 92 to 107, and pads
// to 128 bytes. Callers append pixel data, and tests that overwrite bytes 4 or 84 rely on these
// offsets.
Bytes DdsHeader(int width, int height, uint32_t pfFlags, const char* fourCc, uint32_t bits = 0,
                std::array<uint32_t, 4> masks = {}) {
  Bytes b;
  Append(b, "DDS ");
  PutLE32(b, 124);
  PutLE32(b, 0x1007);
  PutLE32(b, height);
  PutLE32(b, width);
  b.resize(4 + 72, 0);
  PutLE32(b, 32);
  PutLE32(b, pfFlags);
  if (fourCc)
    Append(b, fourCc);
  else
    PutLE32(b, 0);
  PutLE32(b, bits);
  for (uint32_t m : masks) PutLE32(b, m);
  // Masks end at 108; the remaining fields stay zero up to the 4-byte magic plus 124-byte header.
  b.resize(128, 0);
  return b;
}

// One built file and what the first two pixels of row 0 must decode to: colours p00 and p10 and
// alphas a00 and a10; width is checked against both the bitmap and params.SourceWidth.
struct DdsCase {
  const char* name;
  Bytes file;
  int width;
  Rgb p00, p10;
  int a00, a10;
};

TEST(DdsReader, UncompressedAndBlockFormats) {
  std::vector<DdsCase> cases;
  {
    Bytes f = DdsHeader(2, 1, kRgbFlag | kAlphaPixels, nullptr, 32,
                        {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    // Read little-endian this is 0xFF0A141E, so the masks pick red 10, green 20, blue 30 and alpha
    // 255; the second pixel gives (1, 2, 3) with alpha 64.
    f.insert(f.end(), {30, 20, 10, 255, 3, 2, 1, 64});  // B G R A in memory
    cases.push_back({"32 bit BGRA", f, 2, {10, 20, 30}, {1, 2, 3}, 255, 64});
  }
  {
    Bytes f = DdsHeader(2, 1, kRgbFlag, nullptr, 16, {0xF800, 0x07E0, 0x001F, 0});
    // 0xF800 fills only the 5-bit red field and 0x001F only blue, so each expands to a full 255.
    f.insert(f.end(), {0x00, 0xF8, 0x1F, 0x00});
    cases.push_back({"16 bit 565", f, 2, {255, 0, 0}, {0, 0, 255}, 255, 255});
  }
  {
    Bytes f = DdsHeader(2, 1, kLuminance, nullptr, 8, {0xFF, 0, 0, 0});
    f.insert(f.end(), {0, 99});
    cases.push_back({"luminance", f, 2, {0, 0, 0}, {99, 99, 99}, 255, 255});
  }
  {
    // 8-bit luminance whose masks were left as for a 32-bit layout.
    Bytes f =
        DdsHeader(2, 1, kLuminance | kAlphaPixels, nullptr, 8, {0xFF000000, 0, 0, 0xFF000000});
    // The expected values show each byte as grey with full alpha, which applying the top-byte
    // masks literally to an 8-bit pixel would not give.
    f.insert(f.end(), {10, 200});
    cases.push_back(
        {"luminance, masks beyond the pixel", f, 2, {10, 10, 10}, {200, 200, 200}, 255, 255});
  }
  {
    Bytes f = DdsHeader(2, 1, kLuminance | kAlphaPixels, nullptr, 16, {0x00FF, 0, 0, 0xFF00});
    // Each little-endian 16-bit pixel holds luminance in its low byte and alpha in its high byte:
    // 10 with alpha 128, then 200 with alpha 255.
    f.insert(f.end(), {10, 128, 200, 255});
    cases.push_back({"luminance and alpha", f, 2, {10, 10, 10}, {200, 200, 200}, 128, 255});
  }
  {
    // DXT1 of 5 x 1 (two blocks): c0 red > c1 blue; pixel 0 index 0, pixel 1 index 1.
    Bytes f = DdsHeader(5, 1, kFourCcFlag, "DXT1");
    // Width 5 needs two 4-wide blocks. Index byte 0x04 holds 2-bit fields, 0 for pixel 0 and 1 for
    // pixel 1.
    f.insert(f.end(), {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0});
    // Second block: c0 <= c1, index 3 is transparent black.
    f.insert(f.end(), {0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0});
    cases.push_back({"DXT1", f, 5, {255, 0, 0}, {0, 0, 255}, 255, 255});
  }
  {
    // DXT3: explicit alpha nibbles 0x8 and 0xF for pixels 0 and 1.
    Bytes f = DdsHeader(4, 4, kFourCcFlag, "DXT3");
    // Byte 0xF8 holds pixel 0's nibble 0x8 in its low half and pixel 1's 0xF in its high half; 0x8
    // expands as 0x88, which is 136.
    f.insert(f.end(), {0xF8, 0, 0, 0, 0, 0, 0, 0});
    // Colour 0x07E0 is pure 565 green and the second colour is 0, so indexes 0 and 1 give green
    // and black.
    f.insert(f.end(), {0xE0, 0x07, 0x00, 0x00, 0x04, 0, 0, 0});
    cases.push_back({"DXT3", f, 4, {0, 255, 0}, {0, 0, 0}, 136, 255});
  }
  {
    // DXT2: DXT3 with colour scaled by alpha; 565 grey (132, 130, 132) at
    // alpha 136 is (248, 244, 248), and opaque pixels stay as they are.
    Bytes f = DdsHeader(4, 4, kFourCcFlag, "DXT2");
    f.insert(f.end(), {0xF8, 0, 0, 0, 0, 0, 0, 0});
    // Colour 0x8410 has fields red 16, green 32 and blue 16, expanding to 132, 130 and 132; every
    // index is 0, and dividing by alpha gives 132 * 255 / 136, about 247.5, so 248.
    f.insert(f.end(), {0x10, 0x84, 0x00, 0x00, 0x00, 0, 0, 0});
    cases.push_back({"DXT2", f, 4, {248, 244, 248}, {132, 130, 132}, 136, 255});
  }
  {
    // DXT5: a0 = 255, a1 = 0, pixel 0 index 0 (255), pixel 1 index 1 (0).
    Bytes f = DdsHeader(4, 4, kFourCcFlag, "DXT5");
    // Alpha endpoints come first, then 3-bit indexes from byte 2: 0x08 puts 0 in pixel 0's field
    // and 1 in pixel 1's. The colour 0x001F with all indexes 0 makes both pixels blue.
    f.insert(f.end(), {255, 0, 0x08, 0, 0, 0, 0, 0});
    f.insert(f.end(), {0x1F, 0x00, 0x00, 0x00, 0x00, 0, 0, 0});
    cases.push_back({"DXT5", f, 4, {0, 0, 255}, {0, 0, 255}, 255, 0});
  }
  // Every case here must come out as 24-bit RGB whatever the stored format, with alpha checked
  // separately through AlphaAt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDdsReader(), c.file, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(params.SourceWidth, c.width);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.p00);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.p10);
    EXPECT_EQ(AlphaAt(bitmap, 0, 0), c.a00);
    EXPECT_EQ(AlphaAt(bitmap, 1, 0), c.a10);
  }
  // The second DXT1 block's first pixel is transparent.
  Bitmap bitmap;
  ImageParams params;
  // cases[5] is the DXT1 file, and x = 4 is the first texel of its second block, where index 3 in
  // the three-colour mode applies.
  ASSERT_TRUE(ReadFrame(*MakeDdsReader(), cases[5].file, bitmap, params));
  EXPECT_EQ(AlphaAt(bitmap, 4, 0), 0);
}

TEST(DdsReader, DamagedFilesFail) {
  // An 8 x 8 DXT5 image is four 16-byte blocks, so 128 + 64 bytes filled with 0x11; this file
  // reads successfully below, so each damaged copy differs from a readable file by one change.
  Bytes good = DdsHeader(8, 8, kFourCcFlag, "DXT5");
  good.resize(128 + 4 * 16, 0x11);
  std::vector<Bytes> bad;
  // The damaged copies are: one byte of block data missing, the header cut at 100 of its 128
  // bytes, the code at offset 84 changed to start with 'Q', a header size of 100 instead of 124,
  // and a 12-bit RGB layout given 12 bytes of data.
  bad.emplace_back(good.begin(), good.end() - 1);
  bad.emplace_back(good.begin(), good.begin() + 100);
  Bytes fourCc = good;
  fourCc[84] = 'Q';
  bad.push_back(fourCc);
  Bytes size = good;
  size[4] = 100;
  bad.push_back(size);
  Bytes bits = DdsHeader(1, 1, kRgbFlag, nullptr, 12, {0xF00, 0xF0, 0xF, 0});
  bits.resize(140, 0);
  bad.push_back(bits);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeDdsReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  EXPECT_TRUE(ReadFrame(*MakeDdsReader(), good, bitmap, params));
  // The same file with the extra arguments 0 and 63, where 63 is one less than the 8 x 8 = 64
  // pixels, must be refused.
  EXPECT_FALSE(ReadFrame(*MakeDdsReader(), good, bitmap, params, 0, 63));
}

// Files made for this project (tests/data/dds/make_fixtures.py), each beside
// the RGBA pixels Pillow decodes from it.
TEST(DdsReader, FurtherBlockAndUncompressedFormatsMatchAnIndependentDecode) {
  // name is the fixture stem and tolerance the allowed difference per colour channel; alpha must
  // always match exactly.
  struct Case {
    const char* name;
    int tolerance;
  };
  // BC6H blends its endpoints rounded, as the format says; Pillow truncates,
  // which moves an 8-bit level now and then.
  const Case cases[] = {{"bc4_ati1", 0}, {"bc5_ati2", 0},   {"bc6h_dx10", 1},
                        {"bc7_dx10", 0}, {"rgba8_dx10", 0}, {"argb_mipmaps", 0}};
  for (const auto& [name, tolerance] : cases) {
    SCOPED_TRACE(name);
    // Each stem names a .dds file and a .rgba file holding width * height RGBA bytes in row order,
    // whose size is checked before any comparison.
    const std::string base = std::string(PICTAVO_TEST_DATA_DIR "/dds/") + name;
    const Bytes file = ReadFileBytes(base + ".dds");
    const Bytes expected = ReadFileBytes(base + ".rgba");
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDdsReader(), file, bitmap, params));
    ASSERT_EQ(expected.size(), static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 4);
    int mismatches = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const uint8_t* e = &expected[(static_cast<size_t>(y) * bitmap.Width() + x) * 4];
        const Rgb got = PixelAt(bitmap, x, y);
        const bool same = std::abs(got.r - e[0]) <= tolerance &&
                          std::abs(got.g - e[1]) <= tolerance &&
                          std::abs(got.b - e[2]) <= tolerance && AlphaAt(bitmap, x, y) == e[3];
        // The post-increment reports only the first three differing pixels, while all of them are
        // still counted for the final check.
        if (!same && mismatches++ < 3) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << PixelAt(bitmap, x, y) << " alpha "
                        << AlphaAt(bitmap, x, y) << ", expected " << Rgb{e[0], e[1], e[2]}
                        << " alpha " << int{e[3]};
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace pictavo::test

namespace pictavo::test {
namespace {

// Sets the code to DX10 and appends the 20-byte extension that follows the 128-byte header: the
// format number, a resource dimension of 3, a zero flags word, an array size of 1 and a second
// zero word. Block or pixel data goes after it.
Bytes Dx10Header(int width, int height, uint32_t dxgiFormat) {
  Bytes b = DdsHeader(width, height, kFourCcFlag, "DX10");
  PutLE32(b, dxgiFormat);
  PutLE32(b, 3);  // 2D texture
  PutLE32(b, 0);
  PutLE32(b, 1);
  PutLE32(b, 0);
  return b;
}

// An 8-byte signed BC4 channel block whose 16 texels take the given indexes.
Bytes SignedChannel(int8_t e0, int8_t e1, const std::array<int, 16>& indexes) {
  // Endpoints come first; the 16 indexes then fill 48 bits, texel i at bits 3i, written as six
  // little-endian bytes. Each index must be 0 to 7 to stay within its field.
  Bytes b{static_cast<uint8_t>(e0), static_cast<uint8_t>(e1)};
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indexes[i]) << (3 * i);
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return b;
}

// What a signed channel's index stands for, shown with -1 as 0 and 1 as 255.
int SignedLevelShown(int e0, int e1, int index) {
  // -128 and -127 both stand for -1, so both are clamped before use, and the mode test below
  // compares the clamped values.
  e0 = std::max(e0, -127);
  e1 = std::max(e1, -127);
  double level;
  if (index == 0) {
    level = e0;
  } else if (index == 1) {
    level = e1;
  } else if (e0 > e1) {
    level = ((8 - index) * e0 + (index - 1) * e1) / 7.0;
  } else if (index <= 5) {
    level = ((6 - index) * e0 + (index - 1) * e1) / 5.0;
  } else {
    level = index == 6 ? -127 : 127;
  }
  // Maps -1..1 onto 0..255: e0 = 100 at index 0 gives (100 / 127 + 1) * 127.5, about 227.9, so
  // 228. nearbyint rounds halves to even in the default rounding mode, so level 0 gives 128.
  return static_cast<int>(std::nearbyint((level / 127.0 + 1.0) * 255.0 / 2.0));
}

TEST(DdsReader, SignedBc4AndBc5ShowMinusOneAsBlackAndOneAsWhite) {
  // Rows 0 and 1 use indexes 0 to 7 and rows 2 and 3 repeat them reversed, so every index of
  // either mode is checked twice per block.
  const std::array<int, 16> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
  struct Channel {
    int8_t e0, e1;
  };
  struct Case {
    const char* name;
    Bytes head;
    bool twoChannels;
    std::vector<Channel> red, green;  // one per 4 x 4 block, left to right
  };
  // Eight levels (first endpoint above), six levels with -1 and 1, and -128
  // standing for -1.
  const std::vector<Channel> reds = {{100, -100}, {-50, 60}, {-128, 127}};
  // 12 x 4 gives three BC4 blocks, one per red entry; the BC5 cases use 8 x 4 for two blocks, each
  // with a red and a green channel.
  const std::vector<Case> cases = {
      {"BC4S four-character code", DdsHeader(12, 4, kFourCcFlag, "BC4S"), false, reds, {}},
      {"BC4 signed extension", Dx10Header(12, 4, 81), false, reds, {}},
      {"BC5S four-character code",
       DdsHeader(8, 4, kFourCcFlag, "BC5S"),
       true,
       {{127, -127}, {-128, -127}},
       {{-20, 90}, {33, -77}}},
      {"BC5 signed extension",
       Dx10Header(8, 4, 84),
       true,
       {{127, -127}, {5, 5}},
       {{-20, 90}, {0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.head;
    // A BC5 block stores its 8 red bytes before its 8 green bytes; BC4 has only the red half.
    for (size_t block = 0; block < c.red.size(); ++block) {
      const Bytes red = SignedChannel(c.red[block].e0, c.red[block].e1, ramp);
      file.insert(file.end(), red.begin(), red.end());
      if (c.twoChannels) {
        const Bytes green = SignedChannel(c.green[block].e0, c.green[block].e1, ramp);
        file.insert(file.end(), green.begin(), green.end());
      }
    }
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDdsReader(), file, bitmap, params));
    ASSERT_EQ(bitmap.Width(), static_cast<int>(4 * c.red.size()));
    for (size_t block = 0; block < c.red.size(); ++block) {
      for (int texel = 0; texel < 16; ++texel) {
        const int x = static_cast<int>(4 * block) + texel % 4, y = texel / 4;
        const int red = SignedLevelShown(c.red[block].e0, c.red[block].e1, ramp[texel]);
        // Two-channel cases expect red and green with blue 0; one-channel cases expect the red
        // level as grey.
        const Rgb expected = c.twoChannels
                                 ? Rgb{static_cast<uint8_t>(red),
                                       static_cast<uint8_t>(SignedLevelShown(
                                           c.green[block].e0, c.green[block].e1, ramp[texel])),
                                       0}
                                 : Rgb{static_cast<uint8_t>(red), static_cast<uint8_t>(red),
                                       static_cast<uint8_t>(red)};
        EXPECT_EQ(PixelAt(bitmap, x, y), expected) << "at " << x << "," << y;
        EXPECT_EQ(AlphaAt(bitmap, x, y), 255);
      }
    }
  }
}

// A BC6H block written field by field, least significant bit first.
class Bc6Block {
 public:
  // Writes the low count bits of value at the cursor, lowest first, setting bit m_at & 7 of byte
  // m_at >> 3, so block bit 0 is bit 0 of byte 0. Bits are only ever set, never cleared, so each
  // position must be written once and the total must stay within 128.
  void Put(int value, int count) {
    for (int i = 0; i < count; ++i, ++m_at)
      if ((value >> i) & 1) m_bytes[m_at >> 3] |= static_cast<uint8_t>(1 << (m_at & 7));
  }
  // Bits lo..hi of value, in that order.
  void Bits(int value, int hi, int lo) { Put(value >> lo, hi - lo + 1); }
  // Tests assert this is exactly 128, so a miscounted field fails before any decoding.
  int Written() const { return m_at; }
  Bytes Data() const { return Bytes(m_bytes.begin(), m_bytes.end()); }

 private:
  // Starts at zero so that Put can set bits with |=.
  std::array<uint8_t, 16> m_bytes{};
  int m_at = 0;
};

// A signed endpoint of `bits` bits as a half float over 0..1, shown 0..255.
int SignedBc6Shown(int q0, int q1, int bits, int weight) {
  // Unquantises a signed endpoint: magnitude 0 stays 0, magnitudes of 2^(bits-1) - 1 or more
  // become 0x7FFF, others are scaled to 15 bits with rounding, and the sign is restored. For bits
  // 10 and q = 247: (247 * 32768 + 16384) >> 9 = 15840.
  const auto spread = [bits](int q) {
    const int m = std::abs(q);
    const int u = m == 0                       ? 0
                  : m >= (1 << (bits - 1)) - 1 ? 0x7FFF
                                               : (m * 32768 + 16384) >> (bits - 1);
    return q < 0 ? -u : u;
  };
  // Blends with weights out of 64, adding 32 before the floor so halves round up; weight 0 keeps
  // 15840.
  const int mixed =
      static_cast<int>(std::floor((spread(q0) * (64 - weight) + spread(q1) * weight + 32) / 64.0));
  // Negative blends show as black, since only 0..1 is shown.
  if (mixed <= 0) return 0;
  // Scales by 31/32 to a half float's bit pattern: 15840 becomes 15345, exponent 14 and mantissa
  // 1009, which is 2033 / 2048, about 0.993, shown as 253 after truncation.
  const int half = mixed * 31 / 32;
  const int exponent = half >> 10, mantissa = half & 1023;
  // Exponent 0 is subnormal, mantissa times 2^-24; otherwise the implicit leading 1 is added as
  // 1024.
  const double value = exponent == 0 ? mantissa * std::pow(2.0, -24)
                                     : (1024 + mantissa) * std::pow(2.0, exponent - 25);
  return value >= 1 ? 255 : static_cast<int>(value * 255);
}

// The endpoint value that wraps as the format wraps sums of base and delta.
int Wrapped(int sum, int bits) {
  // Keeps the low bits and sign-extends them: for 11 bits, 1000 + 255 = 1255 is at least 1024, so
  // it becomes 1255 - 2048 = -793.
  const int mask = (1 << bits) - 1;
  const int v = sum & mask;
  return v >= (1 << (bits - 1)) ? v - (1 << bits) : v;
}

TEST(DdsReader, SignedBc6hBlocksOfSeveralModes) {
  // Interpolation weights out of 64 for 3-bit and 4-bit indexes, in the form SignedBc6Shown takes.
  constexpr int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
  constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  struct Case {
    const char* name;
    Bytes block;
    // Per texel: the two endpoints of each channel, red, green, blue.
    std::array<std::array<int, 6>, 16> endpoints;
    std::array<int, 16> weights;
    int bits;
  };
  std::vector<Case> cases;
  std::array<int, 16> indexes;
  // Stepping by 5 modulo 16 gives each value 0 to 15 once, before texel 0's value is replaced
  // below.
  for (int t = 0; t < 16; ++t) indexes[t] = (t * 5) % 16;
  indexes[0] = 3;  // the anchor's top bit is left out
  {
    // One region, 10-bit endpoints stored as they are.
    const int w[3] = {-200, 100, 247}, x[3] = {240, -5, 0};
    Bc6Block b;
    // The 5 mode bits, six 10-bit endpoints and 3 + 15 * 4 index bits make 5 + 60 + 63 = 128.
    b.Put(0x03, 5);
    for (int c = 0; c < 3; ++c) b.Bits(w[c], 9, 0);
    for (int c = 0; c < 3; ++c) b.Bits(x[c], 9, 0);
    // Texel 0 is the anchor and gets 3 bits; every other texel gets 4.
    for (int t = 0; t < 16; ++t) b.Put(indexes[t], t == 0 ? 3 : 4);
    ASSERT_EQ(b.Written(), 128);
    Case c{"one region, plain endpoints", b.Data(), {}, {}, 10};
    for (int t = 0; t < 16; ++t) {
      c.endpoints[t] = {w[0], x[0], w[1], x[1], w[2], x[2]};
      c.weights[t] = kWeights4[indexes[t]];
    }
    cases.push_back(c);
  }
  {
    // One region, 11-bit base and 9-bit differences; the red sum wraps.
    const int w[3] = {1000, 300, -300}, d[3] = {255, -256, -1};
    Bc6Block b;
    // Each 9-bit difference is followed by bit 10 of the same channel's base: 5 + 30 + 3 * 10 + 63
    // = 128 bits.
    b.Put(0x07, 5);
    for (int c = 0; c < 3; ++c) b.Bits(w[c], 9, 0);
    for (int c = 0; c < 3; ++c) {
      b.Bits(d[c], 8, 0);
      b.Bits(w[c], 10, 10);
    }
    for (int t = 0; t < 16; ++t) b.Put(indexes[t], t == 0 ? 3 : 4);
    ASSERT_EQ(b.Written(), 128);
    Case c{"one region, differences", b.Data(), {}, {}, 11};
    for (int t = 0; t < 16; ++t) {
      for (int ch = 0; ch < 3; ++ch) {
        c.endpoints[t][2 * ch] = w[ch];
        // The second endpoint is base plus difference wrapped to 11 bits; red 1000 + 255 wraps to
        // -793, which the ASSERT_LT below requires to be negative.
        c.endpoints[t][2 * ch + 1] = Wrapped(w[ch] + d[ch], 11);
      }
      c.weights[t] = kWeights4[indexes[t]];
    }
    ASSERT_LT(c.endpoints[0][1], 0);
    cases.push_back(c);
  }
  {
    // Two regions, shape 13 (the lower two rows are the second region,
    // anchored at texel 15), 10-bit base and 5-bit differences.
    const int w[3] = {150, -60, 20}, x[3] = {15, -16, 7}, y[3] = {-9, 12, 0}, z[3] = {3, -1, -16};
    Bc6Block b;
    // After two zero mode bits the fields are interleaved bit by bit in the format's order, with
    // z[2] spread over five places; the 5-bit shape number 13 comes last, at 82 bits in all.
    b.Put(0, 2);
    b.Bits(y[1], 4, 4);
    b.Bits(y[2], 4, 4);
    b.Bits(z[2], 4, 4);
    for (int c = 0; c < 3; ++c) b.Bits(w[c], 9, 0);
    b.Bits(x[0], 4, 0);
    b.Bits(z[1], 4, 4);
    b.Bits(y[1], 3, 0);
    b.Bits(x[1], 4, 0);
    b.Bits(z[2], 0, 0);
    b.Bits(z[1], 3, 0);
    b.Bits(x[2], 4, 0);
    b.Bits(z[2], 1, 1);
    b.Bits(y[2], 3, 0);
    b.Bits(y[0], 4, 0);
    b.Bits(z[2], 2, 2);
    b.Bits(z[0], 4, 0);
    b.Bits(z[2], 3, 3);
    b.Put(13, 5);
    // Two-region indexes are 3 bits, but both anchors, texels 0 and 15, drop their top bit, so
    // their values are cut to 0..3 and written in 2 bits: 82 + 2 * 2 + 14 * 3 = 128.
    std::array<int, 16> small;
    for (int t = 0; t < 16; ++t) small[t] = indexes[t] % 8;
    small[15] %= 4;
    small[0] %= 4;
    for (int t = 0; t < 16; ++t) b.Put(small[t], t == 0 || t == 15 ? 2 : 3);
    ASSERT_EQ(b.Written(), 128);
    Case c{"two regions, differences", b.Data(), {}, {}, 10};
    for (int t = 0; t < 16; ++t) {
      for (int ch = 0; ch < 3; ++ch) {
        // Texels 0 to 7 are the top two rows, the first region with endpoints w and w + x; the
        // rest use w + y and w + z, each wrapped to 10 bits.
        if (t < 8) {
          c.endpoints[t][2 * ch] = w[ch];
          c.endpoints[t][2 * ch + 1] = Wrapped(w[ch] + x[ch], 10);
        } else {
          c.endpoints[t][2 * ch] = Wrapped(w[ch] + y[ch], 10);
          c.endpoints[t][2 * ch + 1] = Wrapped(w[ch] + z[ch], 10);
        }
      }
      c.weights[t] = kWeights3[small[t]];
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case block forms the whole 4 x 4 image under extension format 96.
    Bytes file = Dx10Header(4, 4, 96);
    file.insert(file.end(), c.block.begin(), c.block.end());
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDdsReader(), file, bitmap, params));
    // Requires at least one channel strictly between 0 and 255, so the comparisons exercise the
    // curve and not only clipping.
    bool someMidTone = false;
    for (int t = 0; t < 16; ++t) {
      const auto& e = c.endpoints[t];
      const Rgb expected{static_cast<uint8_t>(SignedBc6Shown(e[0], e[1], c.bits, c.weights[t])),
                         static_cast<uint8_t>(SignedBc6Shown(e[2], e[3], c.bits, c.weights[t])),
                         static_cast<uint8_t>(SignedBc6Shown(e[4], e[5], c.bits, c.weights[t]))};
      for (uint8_t v : {expected.r, expected.g, expected.b}) someMidTone |= v > 0 && v < 255;
      EXPECT_EQ(PixelAt(bitmap, t % 4, t / 4), expected) << "texel " << t;
    }
    EXPECT_TRUE(someMidTone);
  }
}

// A header whose four-character code field holds a format number instead.
Bytes NumberedHeader(int width, int height, uint32_t number) {
  // Writes the number little-endian over the four code bytes at offset 84, with the
  // four-character-code flag still set.
  Bytes b = DdsHeader(width, height, kFourCcFlag, nullptr);
  for (int i = 0; i < 4; ++i) b[84 + i] = static_cast<uint8_t>(number >> (8 * i));
  return b;
}

void PutFloat(Bytes& b, float v) {
  uint32_t bits;
  // memcpy takes the float's bit pattern, which is then written as a little-endian 32-bit word.
  std::memcpy(&bits, &v, sizeof bits);
  PutLE32(b, bits);
}

// Uncompressed forms given by a format number: packed fields, 16-bit
// integers and half and single floats, clipped to 0..1 and rounded.
TEST(DdsReader, NumberedUncompressedFormats) {
  struct Case {
    const char* name;
    Bytes head;
    Bytes pixels;  // two of them
    Rgb p0, p1;
    int a0, a1;
  };
  Bytes halves;  // (1, 0.5, 0, 1) and (-2, 2, 0.25, 0.5)
  // Clipping to 0..1 turns -2 and 2 into 0 and 255; 0.25 gives 63.75, rounded to 64, and 0.5 gives
  // 127.5, rounded to 128.
  for (uint16_t h : {0x3C00, 0x3800, 0x0000, 0x3C00, 0xC000, 0x4000, 0x3400, 0x3800})
    PutLE16(halves, h);
  Bytes floats;
  for (float f : {1.0f, 0.5f, 0.0f, 1.0f, -2.0f, 2.0f, 0.25f, 0.5f}) PutFloat(floats, f);
  Bytes floatsRgb;
  for (float f : {1.0f, 0.5f, 0.0f, -2.0f, 2.0f, 0.25f}) PutFloat(floatsRgb, f);
  Bytes words;  // 16-bit integers, red first
  // 32768 * 255 / 65535 is just over 127.5, so 128; 16384 gives about 63.75, so 64.
  for (uint16_t w : {65535, 32768, 0, 65535, 0, 65535, 16384, 32768}) PutLE16(words, w);
  Bytes greyFloats;
  PutFloat(greyFloats, 0.25f);
  // Infinity must clip to 255 like any value above 1.
  PutFloat(greyFloats, std::numeric_limits<float>::infinity());
  Bytes packed10;
  // First pixel: red 1023, green 512, blue 0, alpha 3, giving (255, 128, 0) with alpha 255; the
  // second has blue 1023 and alpha 1, and 1 * 255 / 3 = 85.
  PutLE32(packed10, 1023u | (512u << 10) | (3u << 30));
  PutLE32(packed10, (1023u << 20) | (1u << 30));
  const Rgb black{0, 0, 0};
  // Each case holds two pixels. Single-channel formats, the alpha-only one included, are expected
  // as grey with full alpha; two-channel ones fill red and green with blue 0. In 5551 and 4444 the
  // top bit or nibble is alpha, so 0xFC00 is opaque red and 0x0F00 transparent red.
  const std::vector<Case> cases = {
      {"RGBA half", Dx10Header(2, 1, 10), halves, {255, 128, 0}, {0, 255, 64}, 255, 128},
      {"RGBA half, by number",
       NumberedHeader(2, 1, 113),
       halves,
       {255, 128, 0},
       {0, 255, 64},
       255,
       128},
      {"RGBA float", Dx10Header(2, 1, 2), floats, {255, 128, 0}, {0, 255, 64}, 255, 128},
      {"RGB float", Dx10Header(2, 1, 6), floatsRgb, {255, 128, 0}, {0, 255, 64}, 255, 255},
      {"RGBA 16-bit", Dx10Header(2, 1, 11), words, {255, 128, 0}, {0, 255, 64}, 255, 128},
      {"RGBA 16-bit, by number",
       NumberedHeader(2, 1, 36),
       words,
       {255, 128, 0},
       {0, 255, 64},
       255,
       128},
      {"red half, grey",
       Dx10Header(2, 1, 54),
       {0x00, 0x38, 0x00, 0x7E},
       {128, 128, 128},
       black,
       255,
       255},
      {"red float, grey",
       Dx10Header(2, 1, 41),
       greyFloats,
       {64, 64, 64},
       {255, 255, 255},
       255,
       255},
      {"red float by number",
       NumberedHeader(2, 1, 114),
       greyFloats,
       {64, 64, 64},
       {255, 255, 255},
       255,
       255},
      {"red and green half",
       Dx10Header(2, 1, 34),
       {0x00, 0x3C, 0x00, 0x38, 0, 0, 0x00, 0x34},
       {255, 128, 0},
       {0, 64, 0},
       255,
       255},
      {"10-bit RGB, 2-bit alpha",
       Dx10Header(2, 1, 24),
       packed10,
       {255, 128, 0},
       {0, 0, 255},
       255,
       85},
      {"red and green 8-bit",
       Dx10Header(2, 1, 49),
       {10, 20, 200, 0},
       {10, 20, 0},
       {200, 0, 0},
       255,
       255},
      {"red 8-bit, grey", Dx10Header(2, 1, 61), {77, 0}, {77, 77, 77}, black, 255, 255},
      {"alpha 8-bit, grey", Dx10Header(2, 1, 65), {128, 0}, {128, 128, 128}, black, 255, 255},
      {"565", Dx10Header(2, 1, 85), {0x00, 0xF8, 0x1F, 0x00}, {255, 0, 0}, {0, 0, 255}, 255, 255},
      {"5551", Dx10Header(2, 1, 86), {0x00, 0xFC, 0x1F, 0x00}, {255, 0, 0}, {0, 0, 255}, 255, 0},
      {"4444", Dx10Header(2, 1, 115), {0xF0, 0xF0, 0x00, 0x0F}, {0, 255, 0}, {255, 0, 0}, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.head;
    file.insert(file.end(), c.pixels.begin(), c.pixels.end());
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDdsReader(), file, bitmap, params));
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.p0);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.p1);
    EXPECT_EQ(AlphaAt(bitmap, 0, 0), c.a0);
    EXPECT_EQ(AlphaAt(bitmap, 1, 0), c.a1);
    // One byte short of the pixels is refused.
    file.pop_back();
    EXPECT_FALSE(ReadFrame(*MakeDdsReader(), file, bitmap, params));
  }
}

}  // namespace
}  // namespace pictavo::test
