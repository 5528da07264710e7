/*
 * Builds PSD and PSB files in memory, flat ones with MakePsd and layered ones with MakeLayeredPsd,
 * reads them through MakePsdReader and ReadFrame, and checks the pixels, transparency and
 * resolution that come back. PackRow and LayerChannel encode sample rows in the compression each
 * file asks for. BlendOf and Over compute the expected colour of layered pictures by the W3C
 * compositing formulas, so each layered test builds a stack of TestLayer records, lets the reader
 * composite it and checks every pixel within one level. Two tests instead compare with files and
 * reference pixels under the test data directory.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A flat file: version 1 writes PSD and 2 writes PSB, mode is the header's colour mode (0 bitmap,
// 1 grey, 2 indexed, 3 RGB, 4 CMYK as the cases use it), and a negative layerCount marks the extra
// channel as merged transparency.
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
    // A run is capped at 128, the longest a PackBits repeat can express.
    size_t run = 1;
    while (i + run < size && row[i + run] == row[i] && run < 128) ++run;
    if (run >= 2) {
      // A repeat of n bytes is written as 1 - n and the byte, e.g. three 5s give 0xFE 0x05; a lone
      // byte becomes a one-byte literal with header 0.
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
  // Header of 26 bytes: signature, version, six reserved, channel count, height, width, depth and
  // mode.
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
  // The resolution block is 16 bytes: per axis a 16.16 fixed value followed by two words.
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
    // Layer-info length of 2, covering just the signed count; in PSB it takes eight bytes, the
    // zero word above being its high half.
    PutBE32(layers, 2);
    PutBE16(layers, static_cast<uint16_t>(s.layerCount));
  }
  // The layer section's own length, likewise eight bytes in PSB.
  if (s.version == 2) PutBE32(b, 0);
  PutBE32(b, layers.size());
  b.insert(b.end(), layers.begin(), layers.end());
  // Composite compression word: 1 for PackBits, 0 for raw planes written one after another.
  PutBE16(b, s.rle ? 1 : 0);
  // Packed bytes per row, e.g. 10 one-bit pixels take 2 bytes and 2 sixteen-bit samples take 4.
  const size_t rowBytes = (s.width * s.depth + 7) / 8;
  if (!s.rle) {
    for (const Bytes& c : s.channels) b.insert(b.end(), c.begin(), c.end());
    return b;
  }
  Bytes table, data;
  // The PackBits composite puts every row count of every channel first, 2 bytes each in PSD and 4
  // in PSB, then all packed rows in the same order.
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

// Every fixture is two pixels wide, listed plane by plane, so {255, 1}, {0, 2}, {0, 3} makes pixel
// 0 red and pixel 1 (1, 2, 3); a fourth plane is transparency only with a layer count of -1, and a
// saved selection otherwise.
TEST(PsdReader, ModesDepthsAndCompression) {
  // Palette stored as three planes of 256: reds, then greens from 256, then blues from 512.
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
  // Undoing the white matte in the merged case: (227 - 127) * 255 / 128 ≈ 199.2 gives red 199, and
  // (177 - 127) * 255 / 128 ≈ 99.6 gives blue 100.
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
      // Linear light, as sRGB: 0.5 is 188, 0.0031308 is 10, beyond 0..1 clipped.
      {"RGBA 32-bit float",
       fixture(1, 3, 32,
               {{0x3F, 0x80, 0, 0, 0x3F, 0, 0, 0},
                {0, 0, 0, 0, 0x40, 0, 0, 0},
                {0xBF, 0x80, 0, 0, 0x3B, 0x4D, 0x2E, 0x1C},
                {0x3F, 0x80, 0, 0, 0x3F, 0, 0, 0}},
               false),
       {255, 0, 0},
       {188, 255, 10},
       128},
      {"gray 32-bit float, PackBits",
       fixture(1, 1, 32, {{0, 0, 0, 0, 0x3F, 0, 0, 0}}, true),
       {0, 0, 0},
       {188, 188, 188},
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
    // FrameCount must report one frame for every flat file.
    EXPECT_EQ(reader->FrameCount(View(psd)), 1);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*reader, psd, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(params.SourceWidth, 2);
    // 150 and 75 come from the resolution block MakePsd always writes.
    EXPECT_EQ(params.DpiX, 150);
    EXPECT_EQ(params.DpiY, 75);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.first);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.second);
    EXPECT_EQ(AlphaAt(bitmap, 1, 0), c.secondAlpha);
  }
}

TEST(PsdReader, BitmapModeIsBilevel) {
  // Mode 0 at depth 1 packs 10 pixels into 2 bytes per row: pixels 0 and 9 set in row 0, all ten
  // in row 1.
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
    // 1200 bytes is 300 pixels by 4 rows, with levels stepping by c + 3 so each channel packs
    // differently.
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
  // One byte short, then a file that stops inside its header at 30 bytes.
  bad.emplace_back(good.begin(), good.end() - 1);
  bad.emplace_back(good.begin(), good.begin() + 30);
  Bytes version = good;
  // Offsets in the 26-byte header: version low byte at 5, depth at 22..23, mode at 24..25; depth
  // 32 leaves data sized for 8 bits.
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
  // Reference pixels are packed RGB, three bytes per pixel, row by row.
  const Bytes expected = ReadFileBytes(dir + "lab.rgb");
  for (const char* name : {"lab16.psd", "lab8.psd"}) {
    SCOPED_TRACE(name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), ReadFileBytes(dir + name), bitmap, params));
    ASSERT_EQ(expected.size(), static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3);
    // Largest absolute difference over any channel of any pixel.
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
  // The reference adds alpha, so four bytes per pixel, and alpha counts toward the worst
  // difference.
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

// A layer of a layered file, samples at the file's depth.
struct TestLayer {
  int top = 0, left = 0, width = 0, height = 0;
  // Four-character blend key, spaces included, written after 8BIM.
  std::string blend = "norm";
  uint8_t opacity = 255;
  bool hidden = false;
  int divider = 0;  // section divider type; 0: an ordinary layer
  // One plane per colour channel, width * height samples each, row by row.
  std::vector<std::vector<uint16_t>> colour;
  std::vector<uint16_t> alpha;  // empty: opaque
  uint8_t fill = 255;           // fill opacity
  bool clipped = false;         // to the layer below
  // A user mask: samples over its own rectangle, the background elsewhere.
  int maskTop = 0, maskLeft = 0, maskWidth = 0, maskHeight = 0;
  uint8_t maskBackground = 0;
  bool maskDisabled = false;
  std::vector<uint16_t> mask;  // empty: none
  std::vector<double> solid;   // a fill layer's red, green and blue, 0..255
};

// Settings for MakeLayeredPsd: version and depth choose PSD or PSB and 8 or 16 bits, while mode 1,
// 3 or 4 gives one, three or four colour channels.
struct LayeredFile {
  int version = 1;
  int depth = 8;
  int mode = 3;
  int width = 0, height = 0;
  // 0 raw, 1 PackBits, 2 ZIP, 3 ZIP after horizontal differencing; LayerChannel writes any other
  // value as a word over ZIP data.
  int compression = 1;            // of the layers' channels
  std::vector<TestLayer> layers;  // bottom first
  // Empty: a white placeholder. Otherwise the real composite's channels,
  // raw, the first extra one its transparency when the count says so.
  std::vector<std::vector<uint16_t>> composite;
  bool mergedTransparency = false;  // stored as a negative layer count
};

// PSB lengths take 8 bytes, high 32 bits first; PSD keeps only the low 4.
void PutLength(Bytes& b, uint64_t v, bool wide) {
  if (wide) PutBE32(b, static_cast<uint32_t>(v >> 32));
  PutBE32(b, static_cast<uint32_t>(v));
}

// One layer channel: compression word, then raw, PackBits or ZIP rows.
Bytes LayerChannel(const std::vector<uint16_t>& samples, int width, int height,
                   const LayeredFile& f) {
  // 16-bit samples are split high byte first; otherwise one byte per sample.
  const int bytesPerSample = f.depth / 8;
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerSample;
  Bytes rows;
  for (uint16_t v : samples) {
    if (f.depth == 16) rows.push_back(static_cast<uint8_t>(v >> 8));
    rows.push_back(static_cast<uint8_t>(v));
  }
  Bytes out;
  PutBE16(out, f.compression);
  if (f.compression == 0) {
    out.insert(out.end(), rows.begin(), rows.end());
  } else if (f.compression == 1) {
    // PackBits: per-row byte counts, 2 bytes each in PSD and 4 in PSB, come before the packed
    // rows.
    Bytes counts, data;
    for (int y = 0; y < height; ++y) {
      const Bytes packed = PackRow(rows.data() + y * rowBytes, rowBytes);
      if (f.version == 2)
        PutBE32(counts, packed.size());
      else
        PutBE16(counts, packed.size());
      data.insert(data.end(), packed.begin(), packed.end());
    }
    out.insert(out.end(), counts.begin(), counts.end());
    out.insert(out.end(), data.begin(), data.end());
  } else {
    // Any compression other than 0 and 1 lands in this branch, so 7 gives a word of 7 over zlib
    // data.
    if (f.compression == 3) {
      // Each sample stored as its difference from the one to its left.
      Bytes deltas = rows;
      for (int y = 0; y < height; ++y) {
        // Right to left along each row; deltas wrap, e.g. 10, 30, 25 become 10, 20, 251 at 8 bits.
        for (int x = width - 1; x > 0; --x) {
          const size_t i = y * static_cast<size_t>(width) + x;
          const uint16_t d = static_cast<uint16_t>(samples[i] - samples[i - 1]);
          if (f.depth == 16) {
            deltas[2 * i] = static_cast<uint8_t>(d >> 8);
            deltas[2 * i + 1] = static_cast<uint8_t>(d);
          } else {
            deltas[i] = static_cast<uint8_t>(d);
          }
        }
      }
      rows = deltas;
    }
    // compressBound leaves room for the worst case; size then shrinks to the bytes compress2 wrote
    // at level 9.
    uLongf size = compressBound(rows.size());
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, rows.data(), rows.size(), 9), Z_OK);
    out.insert(out.end(), packed.begin(), packed.begin() + size);
  }
  return out;
}

// A layered file, for 16 bits with the layers in their own block; saved
// without a real composite unless it has one.
Bytes MakeLayeredPsd(const LayeredFile& f) {
  const bool wide = f.version == 2;
  // Grey has one colour channel, CMYK four, RGB three.
  const int colourChannels = f.mode == 1 ? 1 : f.mode == 4 ? 4 : 3;
  Bytes b;
  Append(b, "8BPS");
  PutBE16(b, f.version);
  b.insert(b.end(), 6, 0);
  // The header counts the real composite's planes when there is one, else just the placeholder's
  // colour channels.
  PutBE16(b, f.composite.empty() ? colourChannels : f.composite.size());
  PutBE32(b, f.height);
  PutBE32(b, f.width);
  PutBE16(b, f.depth);
  PutBE16(b, f.mode);
  // No colour mode data.
  PutBE32(b, 0);
  Bytes res;
  Append(res, "8BIM");
  PutBE16(res, 0x0421);  // version info: no real composite
  PutBE16(res, 0);
  // A 13-byte block: version 1, a flag that is 1 only when a real composite follows, and two zero
  // words.
  PutBE32(res, 13);
  PutBE32(res, 1);
  res.push_back(f.composite.empty() ? 0 : 1);
  PutBE32(res, 0);
  PutBE32(res, 0);
  res.push_back(0);  // to an even size
  Append(res, "8BIM");
  PutBE16(res, 0x03ED);  // 150 x 75 dpi
  PutBE16(res, 0);
  PutBE32(res, 16);
  for (uint32_t dpi : {150u, 75u}) {
    PutBE32(res, dpi << 16);
    PutBE16(res, 1);
    PutBE16(res, 1);
  }
  PutBE32(b, res.size());
  b.insert(b.end(), res.begin(), res.end());

  Bytes info, data;
  // A negative count says the composite's first extra channel is its transparency.
  PutBE16(info, static_cast<uint16_t>(f.mergedTransparency ? -static_cast<int>(f.layers.size())
                                                           : static_cast<int>(f.layers.size())));
  for (const TestLayer& l : f.layers) {
    // Rectangle as top, left, bottom, right.
    PutBE32(info, l.top);
    PutBE32(info, l.left);
    PutBE32(info, l.top + l.height);
    PutBE32(info, l.left + l.width);
    // Channel ids: 0 upward for colour, -1 for transparency, -2 for the user mask, whose plane is
    // sized by the mask's own rectangle.
    std::vector<std::pair<int, Bytes>> channels;
    for (size_t c = 0; c < l.colour.size(); ++c)
      channels.emplace_back(static_cast<int>(c), LayerChannel(l.colour[c], l.width, l.height, f));
    if (!l.alpha.empty()) channels.emplace_back(-1, LayerChannel(l.alpha, l.width, l.height, f));
    if (!l.mask.empty())
      channels.emplace_back(-2, LayerChannel(l.mask, l.maskWidth, l.maskHeight, f));
    // Each channel's id and byte length go in the record; the bytes themselves follow all records,
    // in the same order.
    PutBE16(info, channels.size());
    for (const auto& [id, bytes] : channels) {
      PutBE16(info, static_cast<uint16_t>(id));
      PutLength(info, bytes.size(), wide);
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
    Append(info, "8BIM");
    Append(info, l.blend);
    info.push_back(l.opacity);
    // Clipping byte, then flags where 2 marks the layer hidden, then a filler.
    info.push_back(l.clipped ? 1 : 0);
    info.push_back(l.hidden ? 2 : 0);
    info.push_back(0);
    Bytes extra;
    if (l.mask.empty()) {
      PutBE32(extra, 0);
    } else {
      // Mask data of 20 bytes: rectangle, background level, flags where 2 disables it, and two pad
      // bytes.
      PutBE32(extra, 20);
      PutBE32(extra, l.maskTop);
      PutBE32(extra, l.maskLeft);
      PutBE32(extra, l.maskTop + l.maskHeight);
      PutBE32(extra, l.maskLeft + l.maskWidth);
      extra.insert(extra.end(), {l.maskBackground, uint8_t(l.maskDisabled ? 2 : 0), 0, 0});
    }
    PutBE32(extra, 0);                        // no blending ranges
    extra.insert(extra.end(), {0, 0, 0, 0});  // empty name, padded
    if (!l.solid.empty()) {
      // Version, then the descriptor: class "null" with an unrelated item
      // and the colour, an RGBC object of three doubles.
      Bytes d;
      // Descriptor version 16, then an empty Unicode class name before the class ID.
      PutBE32(d, 16);
      // Each key is a zero length followed by a four-character ID.
      const auto key = [&d](const char* k) {
        PutBE32(d, 0);
        Append(d, k);
      };
      PutBE32(d, 0);
      key("null");
      // Two items in the descriptor.
      PutBE32(d, 2);
      key("Idnt");
      Append(d, "long");
      PutBE32(d, 7);
      key("Clr ");
      Append(d, "Objc");
      PutBE32(d, 0);
      key("RGBC");
      PutBE32(d, 3);
      const char* names[3] = {"Rd  ", "Grn ", "Bl  "};
      // Each double is written big-endian from its bit pattern.
      for (int c = 0; c < 3; ++c) {
        key(names[c]);
        Append(d, "doub");
        uint64_t bits;
        std::memcpy(&bits, &l.solid[c], sizeof bits);
        PutBE32(d, static_cast<uint32_t>(bits >> 32));
        PutBE32(d, static_cast<uint32_t>(bits));
      }
      Append(extra, "8BIMSoCo");
      PutBE32(extra, d.size());
      extra.insert(extra.end(), d.begin(), d.end());
    }
    // Fill opacity gets its own block only when it is below full.
    if (l.fill != 255) {
      Append(extra, "8BIMiOpa");
      PutBE32(extra, 4);
      extra.insert(extra.end(), {l.fill, 0, 0, 0});
    }
    // Divider 1 opens a group and 3 closes it; listed bottom first, the closing marker sits below
    // the group's layers.
    if (l.divider) {
      Append(extra, "8BIMlsct");
      PutBE32(extra, 4);
      PutBE32(extra, l.divider);
    }
    PutBE32(info, extra.size());
    info.insert(info.end(), extra.begin(), extra.end());
  }
  info.insert(info.end(), data.begin(), data.end());
  // The layer info is padded to an even length.
  if (info.size() % 2) info.push_back(0);

  Bytes section;
  // 8-bit files keep the layer info directly; 16-bit ones leave it empty and carry it in an Lr16
  // block after the empty global mask.
  if (f.depth == 8) {
    PutLength(section, info.size(), wide);
    section.insert(section.end(), info.begin(), info.end());
    PutBE32(section, 0);  // global mask
  } else {
    PutLength(section, 0, wide);
    PutBE32(section, 0);
    Append(section, "8BIMLr16");
    PutLength(section, info.size(), wide);
    section.insert(section.end(), info.begin(), info.end());
  }
  PutLength(b, section.size(), wide);
  b.insert(b.end(), section.begin(), section.end());
  // Composite compression 0: raw planes.
  PutBE16(b, 0);
  if (f.composite.empty()) {
    // Placeholder composite: every sample 0xFF, which reads as white in each mode used here.
    b.insert(b.end(), static_cast<size_t>(f.width) * f.height * colourChannels * f.depth / 8, 0xFF);
    return b;
  }
  for (const auto& plane : f.composite) {
    for (uint16_t v : plane) {
      if (f.depth == 16) b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    }
  }
  return b;
}

// The separable blend modes, written as the W3C compositing rules give them.
double BlendOf(const std::string& mode, double b, double s) {
  // b is the backdrop and s the source, both 0..1.
  const auto hardLight = [](double b, double s) {
    return s <= 0.5 ? b * 2 * s : 1 - (1 - b) * (1 - (2 * s - 1));
  };
  if (mode == "mul ") return b * s;
  if (mode == "scrn") return 1 - (1 - b) * (1 - s);
  // Overlay is hard light with backdrop and source swapped.
  if (mode == "over") return hardLight(s, b);
  if (mode == "dark") return b < s ? b : s;
  if (mode == "lite") return b > s ? b : s;
  if (mode == "diff") return b > s ? b - s : s - b;
  if (mode == "smud") return b + s - 2 * b * s;
  if (mode == "hLit") return hardLight(b, s);
  // Above a source of 0.5, soft light uses a cubic in the backdrop up to 0.25 and its square root
  // beyond.
  if (mode == "sLit") {
    if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
  }
  // Colour dodge, e.g. b = 0.25, s = 0.5 gives 0.5; a black backdrop stays 0 and a white source
  // gives 1.
  if (mode == "div ") return b == 0 ? 0 : s == 1 ? 1 : std::min(1.0, b / (1 - s));
  // Colour burn mirrors it: a white backdrop stays 1 and a black source gives 0.
  if (mode == "idiv") return b == 1 ? 1 : s == 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
  if (mode == "lddg") return std::min(1.0, b + s);
  return s;  // normal, and the modes drawn as normal
}

TEST(PsdReader, LayersBlendByTheirModeInEveryDepthAndLayout) {
  // hue is not separable; the expected picture draws it as normal.
  const std::vector<std::string> modes = {"norm", "mul ", "scrn", "over", "dark", "lite", "diff",
                                          "smud", "sLit", "hLit", "div ", "idiv", "lddg", "hue "};
  struct Layout {
    const char* name;
    int version, depth, mode, compression;
  };
  const Layout layouts[] = {
      {"PSD 8-bit RGB, PackBits", 1, 8, 3, 1},        {"PSD 8-bit RGB, raw", 1, 8, 3, 0},
      {"PSB 8-bit RGB, PackBits", 2, 8, 3, 1},        {"PSD 16-bit RGB, PackBits", 1, 16, 3, 1},
      {"PSB 16-bit RGB, ZIP predicted", 2, 16, 3, 3}, {"PSD 16-bit grey, ZIP", 1, 16, 1, 2},
      {"PSD 8-bit grey, ZIP predicted", 1, 8, 1, 3},
  };
  constexpr int kWidth = 8, kHeight = 2;
  // Backdrop and source levels meeting every branch of the formulas: 0, a
  // quarter, a half and 1 on either side.
  const uint8_t backdrop[3][kWidth] = {{0, 25, 64, 128, 191, 255, 240, 90},
                                       {255, 128, 10, 64, 200, 0, 30, 160},
                                       {100, 255, 0, 180, 128, 60, 64, 220}};
  const uint8_t source[3][kWidth - 1] = {{255, 0, 128, 204, 51, 128, 77},
                                         {0, 255, 100, 128, 160, 30, 250},
                                         {128, 64, 255, 0, 230, 191, 10}};
  // Top-layer alpha per column, including 0 and 255 so both extremes appear.
  const uint8_t alpha[kWidth - 1] = {255, 200, 128, 0, 255, 90, 255};
  constexpr uint8_t kOpacity = 204;
  for (const Layout& layout : layouts) {
    const int channels = layout.mode == 1 ? 1 : 3;
    // At 16 bits the low byte carries detail of its own.
    const auto sample = [&](uint8_t v, int i) {
      // At 16 bits v * 257 plus an offset of 0..199, less 100 at 255 and capped at 65535, e.g. v =
      // 128, i = 3 gives 32896 + 111 = 33007.
      return layout.depth == 8 ? uint16_t{v}
                               : static_cast<uint16_t>(
                                     std::min(65535, v * 257 + (i * 37) % 200 - 100 * (v == 255)));
    };
    const double full = layout.depth == 8 ? 255.0 : 65535.0;
    for (const std::string& mode : modes) {
      SCOPED_TRACE(std::string(layout.name) + ", " + mode);
      LayeredFile f;
      f.version = layout.version;
      f.depth = layout.depth;
      f.mode = layout.mode;
      f.compression = layout.compression;
      f.width = kWidth;
      f.height = kHeight;
      // The backdrop leaves the last column empty.
      TestLayer base;
      base.width = kWidth - 1;
      base.height = kHeight;
      TestLayer top;
      // The top layer starts at column 1, so column 0 shows only the backdrop and column 7 only
      // the source.
      top.left = 1;
      top.width = kWidth - 1;
      top.height = kHeight;
      top.blend = mode;
      top.opacity = kOpacity;
      for (int c = 0; c < channels; ++c) {
        std::vector<uint16_t> b, s;
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth - 1; ++x) {
            // (c + y) % 3 rotates which table row feeds each channel, and the index nudges each
            // 16-bit sample differently.
            b.push_back(sample(backdrop[(c + y) % 3][x], x + c));
            s.push_back(sample(source[(c + y) % 3][x], x + 2 * c));
          }
        }
        base.colour.push_back(b);
        top.colour.push_back(s);
      }
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth - 1; ++x) top.alpha.push_back(sample(alpha[x], x));
      // A hidden group with a layer in it, and a hidden layer: none shows.
      TestLayer groupEnd, inGroup = base, groupStart, hidden = base;
      groupEnd.divider = 3;
      groupStart.divider = 1;
      groupStart.hidden = true;
      hidden.hidden = true;
      for (auto& plane : inGroup.colour) std::fill(plane.begin(), plane.end(), 0);
      for (auto& plane : hidden.colour) std::fill(plane.begin(), plane.end(), uint16_t(full));
      // Bottom first: the closing divider, a black layer and the hidden opening divider form a
      // hidden group, and the white hidden layer sits on top.
      f.layers = {base, groupEnd, inGroup, groupStart, top, hidden};

      Bitmap bitmap;
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
      ASSERT_EQ(bitmap.Width(), kWidth);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // i is the row's start in the 7-wide layer planes; canvas column x reads base sample x
          // and top sample x - 1.
          const size_t i = static_cast<size_t>(y) * (kWidth - 1);
          const double ab = x < kWidth - 1 ? 1.0 : 0.0;
          // Source coverage is its alpha times opacity 204/255; the last column has no backdrop.
          const double as = x > 0 ? top.alpha[i + x - 1] / full * kOpacity / 255.0 : 0.0;
          const double ao = as + ab * (1 - as);
          int expected[3];
          for (int c = 0; c < 3; ++c) {
            // Grey files put their single plane into all three outputs.
            const int plane = channels == 1 ? 0 : c;
            const double cb = ab > 0 ? base.colour[plane][i + x] / full : 0.0;
            const double cs = x > 0 ? top.colour[plane][i + x - 1] / full : 0.0;
            // W3C source-over with blending, premultiplied; dividing by ao gives straight colour,
            // and a fully clear pixel expects 0.
            const double premultiplied =
                cs * as * (1 - ab) + cb * ab * (1 - as) + as * ab * BlendOf(mode, cb, cs);
            expected[c] = ao > 0 ? static_cast<int>(std::lround(premultiplied / ao * 255)) : 0;
          }
          const Rgb got = PixelAt(bitmap, x, y);
          EXPECT_NEAR(got.r, expected[0], 1) << "at " << x << "," << y;
          EXPECT_NEAR(got.g, expected[1], 1) << "at " << x << "," << y;
          EXPECT_NEAR(got.b, expected[2], 1) << "at " << x << "," << y;
          EXPECT_NEAR(AlphaAt(bitmap, x, y), std::lround(ao * 255), 1) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PsdReader, LayersThatCannotBeReadLeaveTheStoredComposite) {
  for (int version : {1, 2}) {
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(depth));
      // 16-bit samples are the 8-bit levels times 257.
      const uint16_t scale = depth == 8 ? 1 : 257;
      LayeredFile f;
      f.version = version;
      f.depth = depth;
      f.width = 2;
      f.height = 1;
      TestLayer layer;
      layer.width = 2;
      layer.height = 1;
      layer.colour = {
          {uint16_t(10 * scale), 0}, {uint16_t(30 * scale), 0}, {uint16_t(50 * scale), 0}};
      f.layers = {layer};
      Bitmap bitmap;
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
      // The placeholder is white, so 10, 30, 50 shows the layer was drawn.
      EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{10, 30, 50}));
      EXPECT_EQ(params.DpiX, 150);
      EXPECT_EQ(params.DpiY, 75);
      // Unreadable layer data must leave the white placeholder as the picture while resources are
      // still read.
      f.compression = 7;  // no such compression
      ImageParams placeholder;
      ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, placeholder));
      EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{255, 255, 255}));
      EXPECT_EQ(placeholder.DpiX, 150);
    }
  }
}

// The composite's extra channel is its transparency, with the colour matted
// onto white, when the layer count is negative, wherever the count is kept
// (16-bit files keep it in their layer block); with a positive count it is
// a saved selection.
TEST(PsdReader, CompositeTransparencyFollowsTheLayerCountInEveryLayout) {
  for (int version : {1, 2}) {
    for (int depth : {8, 16}) {
      for (bool transparency : {true, false}) {
        SCOPED_TRACE(std::to_string(version) + " " + std::to_string(depth) +
                     (transparency ? " transparency" : " selection"));
        const auto at = [depth](int v) { return static_cast<uint16_t>(depth == 8 ? v : v * 257); };
        LayeredFile f;
        f.version = version;
        f.depth = depth;
        f.width = 2;
        f.height = 1;
        TestLayer layer;
        layer.width = 2;
        layer.height = 1;
        // A black layer, so only the stored composite can give the colours expected below.
        layer.colour = {{0, 0}, {0, 0}, {0, 0}};
        f.layers = {layer};
        f.mergedTransparency = transparency;
        // (200, 0, 100) at alpha 128, kept blended onto white.
        f.composite = {{at(255), at(227)}, {at(0), at(127)}, {at(0), at(177)}, {at(255), at(128)}};
        Bitmap bitmap;
        ImageParams params;
        ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
        EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{255, 0, 0}));
        // Transparency undoes the white matte as in the flat case; as a selection, the stored
        // colours come back untouched and opaque.
        if (transparency) {
          EXPECT_EQ(PixelAt(bitmap, 1, 0), (Rgb{199, 0, 100}));
          EXPECT_EQ(AlphaAt(bitmap, 1, 0), 128);
        } else {
          EXPECT_EQ(PixelAt(bitmap, 1, 0), (Rgb{227, 127, 177}));
          EXPECT_EQ(AlphaAt(bitmap, 1, 0), 255);
        }
      }
    }
  }
}

// A layer's user mask scales its transparency inside the mask's rectangle
// and gives its background outside; a disabled mask does nothing. Fill
// opacity scales as opacity does.
TEST(PsdReader, LayerMasksAndFillOpacity) {
  struct Case {
    const char* name;
    uint8_t background;
    bool disabled;
    uint8_t fill;
  };
  const Case cases[] = {{"hiding background", 0, false, 255},
                        {"showing background", 255, false, 255},
                        {"disabled", 0, true, 255},
                        {"with fill opacity", 255, false, 128}};
  constexpr int kWidth = 4, kHeight = 2;
  const uint8_t maskLevels[4] = {255, 64, 0, 128};  // columns 1 and 2, rows 0 and 1
  for (int depth : {8, 16}) {
    const double full = depth == 8 ? 255.0 : 65535.0;
    const auto at = [depth](int v) { return static_cast<uint16_t>(depth == 8 ? v : v * 257); };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + " bits");
      LayeredFile f;
      f.depth = depth;
      f.width = kWidth;
      f.height = kHeight;
      TestLayer base;
      base.width = kWidth;
      base.height = kHeight;
      // Base is grey 40 everywhere; top is (200, 100, 50) with no alpha channel, so only mask and
      // fill shape it.
      base.colour.assign(3, std::vector<uint16_t>(kWidth * kHeight, at(40)));
      TestLayer top = base;
      top.colour = {std::vector<uint16_t>(kWidth * kHeight, at(200)),
                    std::vector<uint16_t>(kWidth * kHeight, at(100)),
                    std::vector<uint16_t>(kWidth * kHeight, at(50))};
      top.fill = c.fill;
      // The mask rectangle covers columns 1 and 2 of both rows, samples row by row, two per row.
      top.maskLeft = 1;
      top.maskWidth = 2;
      top.maskHeight = 2;
      top.maskBackground = c.background;
      top.maskDisabled = c.disabled;
      for (uint8_t level : maskLevels) top.mask.push_back(at(level));
      f.layers = {base, top};
      Bitmap bitmap;
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          double mask = 1;
          if (!c.disabled) {
            // Outside the rectangle the background level applies; y * 2 + x - 1 picks the sample
            // inside it.
            mask = x >= 1 && x <= 2 ? top.mask[y * 2 + x - 1] / full : c.background / 255.0;
          }
          // e.g. fill 128 at mask level 64: a = 64/255 * 128/255 ≈ 0.126, so red ≈ 40 * 0.874 +
          // 200 * 0.126 ≈ 60.2.
          const double a = mask * c.fill / 255.0;
          const Rgb expected{static_cast<uint8_t>(std::lround(40 * (1 - a) + 200 * a)),
                             static_cast<uint8_t>(std::lround(40 * (1 - a) + 100 * a)),
                             static_cast<uint8_t>(std::lround(40 * (1 - a) + 50 * a))};
          const Rgb got = PixelAt(bitmap, x, y);
          EXPECT_NEAR(got.r, expected.r, 1) << "at " << x << "," << y;
          EXPECT_NEAR(got.g, expected.g, 1) << "at " << x << "," << y;
          EXPECT_NEAR(got.b, expected.b, 1) << "at " << x << "," << y;
        }
      }
    }
  }
}

// A clipped layer shows only where its base, the layer below it, does, and
// takes on the base's opacity; a hidden base hides it.
TEST(PsdReader, ClippedLayersShowThroughTheirBase) {
  struct Case {
    const char* name;
    uint8_t baseOpacity;
    bool baseHidden;
  };
  const Case cases[] = {
      {"opaque base", 255, false}, {"faded base", 102, false}, {"hidden base", 255, true}};
  constexpr int kWidth = 4;
  const uint8_t baseAlpha[2] = {255, 128};  // the base covers columns 0 and 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredFile f;
    f.width = kWidth;
    f.height = 1;
    TestLayer ground;
    ground.width = kWidth;
    ground.height = 1;
    // Ground: grey 60 over the whole canvas, opaque.
    ground.colour.assign(3, std::vector<uint16_t>(kWidth, 60));
    TestLayer base;
    base.width = 2;
    base.height = 1;
    // Base: blue over columns 0 and 1 only.
    base.colour = {{0, 0}, {0, 0}, {255, 255}};
    base.alpha = {baseAlpha[0], baseAlpha[1]};
    base.opacity = c.baseOpacity;
    base.hidden = c.baseHidden;
    TestLayer clippedLayer = ground;
    // The clipped layer is red over the whole canvas, yet must show only where the base does.
    clippedLayer.colour = {std::vector<uint16_t>(kWidth, 255), std::vector<uint16_t>(kWidth, 0),
                           std::vector<uint16_t>(kWidth, 0)};
    clippedLayer.clipped = true;
    f.layers = {ground, base, clippedLayer};
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
    for (int x = 0; x < kWidth; ++x) {
      // e.g. faded base at x = 0: a = 102/255 = 0.4, so r = 60 * 0.6 * 0.6 + 102 = 123.6, g = 21.6
      // and b = (36 + 102) * 0.6 = 82.8; columns 2 and 3 stay grey 60.
      const double a = x < 2 && !c.baseHidden ? baseAlpha[x] / 255.0 * c.baseOpacity / 255.0 : 0;
      // The base over the ground, then the clipped red over that, both at a.
      const double r = (60 * (1 - a)) * (1 - a) + 255 * a;
      const double g = (60 * (1 - a)) * (1 - a);
      const double b = (60 * (1 - a) + 255 * a) * (1 - a);
      const Rgb got = PixelAt(bitmap, x, 0);
      EXPECT_NEAR(got.r, r, 1) << "at " << x;
      EXPECT_NEAR(got.g, g, 1) << "at " << x;
      EXPECT_NEAR(got.b, b, 1) << "at " << x;
    }
  }
}

// A pixel of colour and coverage, 0..1, for the expected pictures.
struct Coverage {
  double c[3];
  double a;
};

// The W3C source-over with a blend mode, colour straight.
Coverage Over(const Coverage& b, const double (&s)[3], double as, const std::string& mode) {
  // Output alpha is the source-over union, as + ab * (1 - as).
  Coverage out{{0, 0, 0}, as + b.a * (1 - as)};
  for (int i = 0; i < 3; ++i) {
    const double premultiplied =
        s[i] * as * (1 - b.a) + b.c[i] * b.a * (1 - as) + as * b.a * BlendOf(mode, b.c[i], s[i]);
    // Back to straight colour; a fully clear result is left black.
    out.c[i] = out.a > 0 ? premultiplied / out.a : 0;
  }
  return out;
}

// A group draws its layers on a canvas of its own when its mode is not
// pass-through, then blends that with its mode and opacity; a pass-through
// group with an opacity fades its layers' result towards what lay below.
TEST(PsdReader, GroupsBlendWithTheirOwnModeAndOpacity) {
  struct Inner {
    uint8_t r, g, b;
    uint8_t alpha[2];
    std::string blend;
  };
  struct Case {
    const char* name;
    std::string groupBlend;
    uint8_t groupOpacity;
    std::vector<Inner> layers;  // bottom first
  };
  // Each case: the group's mode and opacity, then the layers inside, bottom first, each one colour
  // with per-column alpha.
  const Case cases[] = {
      {"pass-through, faded", "pass", 128, {{255, 0, 0, {255, 128}, "norm"}}},
      {"multiply",
       "mul ",
       255,
       {{200, 100, 50, {255, 0}, "norm"}, {100, 200, 250, {128, 128}, "norm"}}},
      {"normal, faded, a multiply layer inside", "norm", 153, {{200, 100, 50, {255, 255}, "mul "}}},
      {"pass-through, a multiply layer inside", "pass", 255, {{200, 100, 50, {255, 64}, "mul "}}},
  };
  const double ground[3] = {100 / 255.0, 150 / 255.0, 200 / 255.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredFile f;
    f.width = 2;
    f.height = 1;
    TestLayer background;
    background.width = 2;
    background.height = 1;
    background.colour = {{100, 100}, {150, 150}, {200, 200}};
    TestLayer end, start;
    end.divider = 3;
    start.divider = 1;
    start.blend = c.groupBlend;
    start.opacity = c.groupOpacity;
    // Bottom first: background, closing divider, the inner layers, then the opening divider that
    // carries the group's mode and opacity.
    f.layers = {background, end};
    for (const Inner& l : c.layers) {
      TestLayer layer = background;
      layer.colour = {{l.r, l.r}, {l.g, l.g}, {l.b, l.b}};
      layer.alpha = {l.alpha[0], l.alpha[1]};
      layer.blend = l.blend;
      f.layers.push_back(layer);
    }
    f.layers.push_back(start);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
    for (int x = 0; x < 2; ++x) {
      const Coverage below{{ground[0], ground[1], ground[2]}, 1};
      const bool isolated = c.groupBlend != "pass";
      // An isolated group starts on a clear canvas; pass-through draws its layers straight onto
      // what lies below.
      Coverage group = isolated ? Coverage{{0, 0, 0}, 0} : below;
      for (const Inner& l : c.layers) {
        const double colour[3] = {l.r / 255.0, l.g / 255.0, l.b / 255.0};
        group = Over(group, colour, l.alpha[x] / 255.0, l.blend);
      }
      const double opacity = c.groupOpacity / 255.0;
      Coverage result;
      if (isolated) {
        // The isolated result lands on the ground as one layer, its coverage scaled by the group
        // opacity and blended by the group's mode.
        result = Over(below, group.c, group.a * opacity, c.groupBlend);
      } else {
        // Pass-through fades premultiplied colour and alpha from below toward the group's result,
        // e.g. the faded red case at x = 0: r = 100 + 155 * 128/255 ≈ 177.8.
        result.a = below.a + (group.a - below.a) * opacity;
        for (int i = 0; i < 3; ++i)
          result.c[i] =
              (below.c[i] * below.a + (group.c[i] * group.a - below.c[i] * below.a) * opacity) /
              result.a;
      }
      const Rgb got = PixelAt(bitmap, x, 0);
      EXPECT_NEAR(got.r, result.c[0] * 255, 1) << "at " << x;
      EXPECT_NEAR(got.g, result.c[1] * 255, 1) << "at " << x;
      EXPECT_NEAR(got.b, result.c[2] * 255, 1) << "at " << x;
    }
  }
}

// CMYK layers, kept inverted (the largest level is no ink), blend by the
// same formulas on the levels as stored; the result is made RGB as the
// composite is.
TEST(PsdReader, CmykLayersBlendOnTheirStoredLevels) {
  // Per pixel C, M, Y, K levels as stored, where 255 means no ink.
  const uint8_t base[2][4] = {{255, 200, 40, 230}, {128, 30, 255, 255}};
  const uint8_t top[2][4] = {{60, 255, 180, 200}, {250, 100, 10, 128}};
  const uint8_t alpha[2] = {255, 140};
  for (int version : {1, 2}) {
    for (int depth : {8, 16}) {
      for (const std::string mode : {"norm", "mul ", "scrn", "over"}) {
        SCOPED_TRACE(std::to_string(version) + " " + std::to_string(depth) + " " + mode);
        const auto at = [depth](int v) { return static_cast<uint16_t>(depth == 8 ? v : v * 257); };
        LayeredFile f;
        f.version = version;
        f.depth = depth;
        f.mode = 4;
        f.width = 2;
        f.height = 1;
        TestLayer below, above;
        below.width = above.width = 2;
        below.height = above.height = 1;
        for (int c = 0; c < 4; ++c) {
          below.colour.push_back({at(base[0][c]), at(base[1][c])});
          above.colour.push_back({at(top[0][c]), at(top[1][c])});
        }
        above.alpha = {at(alpha[0]), at(alpha[1])};
        above.blend = mode;
        f.layers = {below, above};
        Bitmap bitmap;
        ImageParams params;
        ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
        for (int x = 0; x < 2; ++x) {
          double level[4];
          const double a = alpha[x] / 255.0;
          for (int c = 0; c < 4; ++c) {
            const double b = base[x][c] / 255.0, s = top[x][c] / 255.0;
            // The backdrop is opaque, so source-over reduces to mixing backdrop and blended level
            // by a.
            level[c] = b * (1 - a) + BlendOf(mode, b, s) * a;
          }
          const Rgb got = PixelAt(bitmap, x, 0);
          // RGB from the inverted levels: each of C, M, Y times K, e.g. the normal case at x = 0
          // gives red 60/255 * 200/255 * 255 ≈ 47.1.
          EXPECT_NEAR(got.r, level[0] * level[3] * 255, 1) << "at " << x;
          EXPECT_NEAR(got.g, level[1] * level[3] * 255, 1) << "at " << x;
          EXPECT_NEAR(got.b, level[2] * level[3] * 255, 1) << "at " << x;
        }
      }
    }
  }
}

// A fill layer of one colour has no samples of its own: it covers the
// canvas with its colour, shaped by its mask.
TEST(PsdReader, SolidColourFillLayersCoverTheCanvas) {
  constexpr int kWidth = 4;
  const uint8_t maskLevels[2] = {255, 100};  // over columns 1 and 2
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "masked" : "whole");
    LayeredFile f;
    f.width = kWidth;
    f.height = 1;
    TestLayer base;
    base.width = kWidth;
    base.height = 1;
    base.colour.assign(3, std::vector<uint16_t>(kWidth, 40));
    TestLayer fillLayer;
    // Three empty colour planes and a zero rectangle: the layer carries no samples, only the SoCo
    // colour.
    fillLayer.colour.assign(3, std::vector<uint16_t>());
    // A fractional level checks that the colour is taken from the doubles.
    fillLayer.solid = {30.0, 200.0, 90.5};
    fillLayer.opacity = 204;
    if (masked) {
      fillLayer.maskLeft = 1;
      fillLayer.maskWidth = 2;
      fillLayer.maskHeight = 1;
      fillLayer.mask = {maskLevels[0], maskLevels[1]};
    }
    f.layers = {base, fillLayer};
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakePsdReader(), MakeLayeredPsd(f), bitmap, params));
    for (int x = 0; x < kWidth; ++x) {
      // Opacity 204/255 = 0.8, times the mask inside columns 1 and 2 and 0 outside, where the mask
      // background is 0; e.g. masked x = 2: a ≈ 0.314, red ≈ 36.9.
      double a = 204 / 255.0;
      if (masked) a *= x >= 1 && x <= 2 ? maskLevels[x - 1] / 255.0 : 0.0;
      const Rgb got = PixelAt(bitmap, x, 0);
      EXPECT_NEAR(got.r, 40 * (1 - a) + 30 * a, 1) << "at " << x;
      EXPECT_NEAR(got.g, 40 * (1 - a) + 200 * a, 1) << "at " << x;
      EXPECT_NEAR(got.b, 40 * (1 - a) + 90.5 * a, 1) << "at " << x;
    }
  }
}

}  // namespace
}  // namespace pictavo::test
