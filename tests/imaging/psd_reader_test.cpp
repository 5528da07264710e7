#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

struct PsdFixture {
  int version = 1;
  int mode = 3;
  int depth = 8;
  int width = 2, height = 1;
  std::vector<Bytes> channels;  // each: height rows of packed samples
  bool rle = false;
  int layerCount = 0;  // 0: no layer section at all
  Bytes colourData;
};

// PackBits of one row, literal runs only but split so counts stay valid.
Bytes PackRow(const uint8_t* row, size_t size) {
  Bytes out;
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && row[i + run] == row[i] && run < 128) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(row[i]);
    } else {
      out.push_back(0);
      out.push_back(row[i]);
    }
    i += run;
  }
  return out;
}

Bytes MakePsd(const PsdFixture& s) {
  Bytes b;
  Append(b, "8BPS");
  PutBE16(b, s.version);
  b.insert(b.end(), 6, 0);
  PutBE16(b, s.channels.size());
  PutBE32(b, s.height);
  PutBE32(b, s.width);
  PutBE16(b, s.depth);
  PutBE16(b, s.mode);
  PutBE32(b, s.colourData.size());
  b.insert(b.end(), s.colourData.begin(), s.colourData.end());
  // Resources: resolution of 150 x 75 dpi.
  Bytes res;
  Append(res, "8BIM");
  PutBE16(res, 0x03ED);
  PutBE16(res, 0);  // empty name, padded
  PutBE32(res, 16);
  PutBE32(res, 150 << 16);
  PutBE16(res, 1);
  PutBE16(res, 1);
  PutBE32(res, 75 << 16);
  PutBE16(res, 1);
  PutBE16(res, 1);
  PutBE32(b, res.size());
  b.insert(b.end(), res.begin(), res.end());
  Bytes layers;
  if (s.layerCount != 0) {
    // Only the count matters here: the layer records themselves are skipped.
    if (s.version == 2) PutBE32(layers, 0);
    PutBE32(layers, 2);
    PutBE16(layers, static_cast<uint16_t>(s.layerCount));
  }
  if (s.version == 2) PutBE32(b, 0);
  PutBE32(b, layers.size());
  b.insert(b.end(), layers.begin(), layers.end());
  PutBE16(b, s.rle ? 1 : 0);
  const size_t rowBytes = (s.width * s.depth + 7) / 8;
  if (!s.rle) {
    for (const Bytes& c : s.channels) b.insert(b.end(), c.begin(), c.end());
    return b;
  }
  Bytes table, data;
  for (const Bytes& c : s.channels) {
    for (int y = 0; y < s.height; ++y) {
      const Bytes packed = PackRow(c.data() + y * rowBytes, rowBytes);
      if (s.version == 2)
        PutBE32(table, packed.size());
      else
        PutBE16(table, packed.size());
      data.insert(data.end(), packed.begin(), packed.end());
    }
  }
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(PsdReader, ModesDepthsAndCompression) {
  Bytes palette(768, 0);
  palette[1] = 255;        // entry 1 red
  palette[512 + 2] = 255;  // entry 2 blue
  struct Case {
    const char* name;
    PsdFixture fixture;
    Rgb first, second;
    int secondAlpha;
  };
  auto fixture = [](int version, int mode, int depth, std::vector<Bytes> channels, bool rle,
                    int layers = 0, Bytes colourData = {}) {
    PsdFixture s;
    s.version = version;
    s.mode = mode;
    s.depth = depth;
    s.channels = std::move(channels);
    s.rle = rle;
    s.layerCount = layers;
    s.colourData = std::move(colourData);
    return s;
  };
  const std::vector<Case> cases = {
      {"RGB raw", fixture(1, 3, 8, {{255, 1}, {0, 2}, {0, 3}}, false), {255, 0, 0}, {1, 2, 3}, 255},
      {"RGB RLE", fixture(1, 3, 8, {{255, 1}, {0, 2}, {0, 3}}, true), {255, 0, 0}, {1, 2, 3}, 255},
      {"RGB PSB RLE",
       fixture(2, 3, 8, {{255, 1}, {0, 2}, {0, 3}}, true),
       {255, 0, 0},
       {1, 2, 3},
       255},
      {"RGB 16 bit",
       fixture(1, 3, 16, {{255, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}}, true),
       {255, 0, 0},
       {1, 2, 3},
       255},
      {"RGBA flat",
       fixture(1, 3, 8, {{255, 1}, {0, 2}, {0, 3}, {255, 9}}, false),
       {255, 0, 0},
       {1, 2, 3},
       9},
      // The merged colour is stored blended onto white: (200, 0, 100) at
      // alpha 128 is kept as (227, 127, 177) and must be read back.
      {"RGBA merged transparency",
       fixture(1, 3, 8, {{255, 227}, {0, 127}, {0, 177}, {255, 128}}, true, -1),
       {255, 0, 0},
       {199, 0, 100},
       128},
      {"RGBA merged, fully transparent",
       fixture(1, 3, 8, {{255, 255}, {0, 255}, {0, 255}, {255, 0}}, true, -1),
       {255, 0, 0},
       {255, 255, 255},
       0},
      {"RGB with a saved selection",
       fixture(1, 3, 8, {{255, 1}, {0, 2}, {0, 3}, {255, 9}}, true, 1),
       {255, 0, 0},
       {1, 2, 3},
       255},
      {"gray", fixture(1, 1, 8, {{0, 77}}, false), {0, 0, 0}, {77, 77, 77}, 255},
      {"gray 16 bit", fixture(1, 1, 16, {{0, 0, 77, 255}}, true), {0, 0, 0}, {77, 77, 77}, 255},
      {"indexed", fixture(1, 2, 8, {{1, 2}}, true, 0, palette), {255, 0, 0}, {0, 0, 255}, 255},
      // Inverted ink: cyan full (0) and no ink elsewhere gives (0, 255, 255).
      {"CMYK",
       fixture(1, 4, 8, {{0, 255}, {255, 255}, {255, 255}, {255, 0}}, false),
       {0, 255, 255},
       {0, 0, 0},
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes psd = MakePsd(c.fixture);
    auto reader = MakePsdReader();
    EXPECT_EQ(reader->FrameCount(View(psd)), 1);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*reader, psd, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(params.SourceWidth, 2);
    EXPECT_EQ(params.DpiX, 150);
    EXPECT_EQ(params.DpiY, 75);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.first);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.second);
    EXPECT_EQ(AlphaAt(bitmap, 1, 0), c.secondAlpha);
  }
}

TEST(PsdReader, BitmapModeIsBilevel) {
  PsdFixture s;
  s.mode = 0;
  s.depth = 1;
  s.width = 10;
  s.height = 2;
  s.channels = {{0x80, 0x40, 0xFF, 0xC0}};
  s.rle = true;
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakePsd(s), bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf1g);
  EXPECT_FALSE(WhiteAt(bitmap, 0, 0));  // 1 is black
  EXPECT_TRUE(WhiteAt(bitmap, 1, 0));
  EXPECT_FALSE(WhiteAt(bitmap, 9, 0));
  EXPECT_FALSE(WhiteAt(bitmap, 9, 1));
}

TEST(PsdReader, DamagedFilesFail) {
  PsdFixture s;
  s.width = 300;
  s.height = 4;
  s.rle = true;
  for (int c = 0; c < 3; ++c) {
    Bytes channel(1200);
    for (size_t i = 0; i < channel.size(); ++i) channel[i] = static_cast<uint8_t>(i * (c + 3));
    s.channels.push_back(channel);
  }
  const Bytes good = MakePsd(s);
  {
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), good, bitmap, params));
  }
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.end() - 1);
  bad.emplace_back(good.begin(), good.begin() + 30);
  Bytes version = good;
  version[5] = 3;
  bad.push_back(version);
  Bytes depth = good;
  depth[23] = 32;
  bad.push_back(depth);
  Bytes mode = good;
  mode[25] = 7;
  bad.push_back(mode);
  Bytes compression = good;
  const size_t compressionAt = 26 + 4 + 4 + 28 + 4;  // header, colour data, resources, layers
  compression[compressionAt + 1] = 2;                // ZIP is not read
  bad.push_back(compression);
  Bytes rowCount = good;
  rowCount[compressionAt + 2] = 0xFF;  // the first row's byte count past the end
  bad.push_back(rowCount);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakePsdReader(), bad[i], bitmap, params));
  }
}

// Lab composites, 16-bit as well as 8-bit, made for this project
// (tests/data/psd/make_fixtures.py) beside the sRGB littlecms gives for them.
TEST(PsdReader, LabCompositeMatchesAColourManagedConversion) {
  const std::string dir = PICTAVO_TEST_DATA_DIR "/psd/";
  const Bytes expected = ReadFileBytes(dir + "lab.rgb");
  for (const char* name : {"lab16.psd", "lab8.psd"}) {
    SCOPED_TRACE(name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), ReadFileBytes(dir + name), bitmap, params));
    ASSERT_EQ(expected.size(), static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3);
    int worst = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const uint8_t* e = &expected[(static_cast<size_t>(y) * bitmap.Width() + x) * 3];
        const Rgb got = PixelAt(bitmap, x, y);
        worst = std::max(
            {worst, std::abs(got.r - e[0]), std::abs(got.g - e[1]), std::abs(got.b - e[2])});
      }
    }
    // littlecms interpolates in tables, a few levels off in dark tones; a
    // wrong white point or a and b swapped miss by far more.
    EXPECT_LE(worst, 3);
  }
}

// Saved without a real composite, the picture is in the layers: hidden
// ones stay out, transparency blends. Made for this project
// (tests/data/psd/make_layered.py), beside Pillow's compositing of the
// same samples (ImageMagick draws this file alike).
TEST(PsdReader, PlaceholderCompositeIsDrawnFromTheLayers) {
  const std::string dir = PICTAVO_TEST_DATA_DIR "/psd/";
  const Bytes expected = ReadFileBytes(dir + "layers_placeholder.rgba");
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(
      ReadFrame(*MakePsdReader(), ReadFileBytes(dir + "layers_placeholder.psd"), bitmap, params));
  ASSERT_EQ(expected.size(), static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 4);
  int worst = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* e = &expected[(static_cast<size_t>(y) * bitmap.Width() + x) * 4];
      const Rgb got = PixelAt(bitmap, x, y);
      worst = std::max({worst, std::abs(got.r - e[0]), std::abs(got.g - e[1]),
                        std::abs(got.b - e[2]), std::abs(AlphaAt(bitmap, x, y) - e[3])});
    }
  }
  EXPECT_LE(worst, 1);  // rounding of the blend
}

}  // namespace
}  // namespace pictavo::test
