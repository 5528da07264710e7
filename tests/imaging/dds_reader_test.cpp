#include <gtest/gtest.h>

#include <cstdlib>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

constexpr uint32_t kFourCcFlag = 0x4, kRgbFlag = 0x40, kAlphaPixels = 0x1, kLuminance = 0x20000;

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
  b.resize(128, 0);
  return b;
}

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
    f.insert(f.end(), {30, 20, 10, 255, 3, 2, 1, 64});  // B G R A in memory
    cases.push_back({"32 bit BGRA", f, 2, {10, 20, 30}, {1, 2, 3}, 255, 64});
  }
  {
    Bytes f = DdsHeader(2, 1, kRgbFlag, nullptr, 16, {0xF800, 0x07E0, 0x001F, 0});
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
    f.insert(f.end(), {10, 200});
    cases.push_back(
        {"luminance, masks beyond the pixel", f, 2, {10, 10, 10}, {200, 200, 200}, 255, 255});
  }
  {
    Bytes f = DdsHeader(2, 1, kLuminance | kAlphaPixels, nullptr, 16, {0x00FF, 0, 0, 0xFF00});
    f.insert(f.end(), {10, 128, 200, 255});
    cases.push_back({"luminance and alpha", f, 2, {10, 10, 10}, {200, 200, 200}, 128, 255});
  }
  {
    // DXT1 of 5 x 1 (two blocks): c0 red > c1 blue; pixel 0 index 0, pixel 1 index 1.
    Bytes f = DdsHeader(5, 1, kFourCcFlag, "DXT1");
    f.insert(f.end(), {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0});
    // Second block: c0 <= c1, index 3 is transparent black.
    f.insert(f.end(), {0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0});
    cases.push_back({"DXT1", f, 5, {255, 0, 0}, {0, 0, 255}, 255, 255});
  }
  {
    // DXT3: explicit alpha nibbles 0x8 and 0xF for pixels 0 and 1.
    Bytes f = DdsHeader(4, 4, kFourCcFlag, "DXT3");
    f.insert(f.end(), {0xF8, 0, 0, 0, 0, 0, 0, 0});
    f.insert(f.end(), {0xE0, 0x07, 0x00, 0x00, 0x04, 0, 0, 0});
    cases.push_back({"DXT3", f, 4, {0, 255, 0}, {0, 0, 0}, 136, 255});
  }
  {
    // DXT5: a0 = 255, a1 = 0, pixel 0 index 0 (255), pixel 1 index 1 (0).
    Bytes f = DdsHeader(4, 4, kFourCcFlag, "DXT5");
    f.insert(f.end(), {255, 0, 0x08, 0, 0, 0, 0, 0});
    f.insert(f.end(), {0x1F, 0x00, 0x00, 0x00, 0x00, 0, 0, 0});
    cases.push_back({"DXT5", f, 4, {0, 0, 255}, {0, 0, 255}, 255, 0});
  }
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
  ASSERT_TRUE(ReadFrame(*MakeDdsReader(), cases[5].file, bitmap, params));
  EXPECT_EQ(AlphaAt(bitmap, 4, 0), 0);
}

TEST(DdsReader, DamagedFilesFail) {
  Bytes good = DdsHeader(8, 8, kFourCcFlag, "DXT5");
  good.resize(128 + 4 * 16, 0x11);
  std::vector<Bytes> bad;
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
  EXPECT_FALSE(ReadFrame(*MakeDdsReader(), good, bitmap, params, 0, 63));
}

// Files made for this project (tests/data/dds/make_fixtures.py), each beside
// the RGBA pixels Pillow decodes from it.
TEST(DdsReader, FurtherBlockAndUncompressedFormatsMatchAnIndependentDecode) {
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
