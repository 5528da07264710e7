/*
 * Tests the JPEG 2000 readers for bare code streams and JP2 files. Images are encoded in memory
 * with OpenJPEG, whose output goes to a Sink through SinkWrite, SinkSkip and SinkSeek. The tests
 * cover grey, colour and alpha at 8 to 16 bits, resolution reduction driven by the size hint, and
 * palette boxes. They also cover subsampled components, damaged files, the pixel limit and a
 * regression file with a huge tile count. PaletteJp2 wraps a code stream in hand-built boxes made
 * with Box.
 */
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <functional>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// An in-memory output stream; pos is where the next write lands, and skip and seek move it without
// writing.
struct Sink {
  Bytes bytes;
  size_t pos = 0;
};

// Grows the buffer to pos + count when needed, zero-filling any gap left by a skip or seek, then
// copies; returning count reports the whole write done.
OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<Sink*>(user);
  const auto* p = static_cast<const uint8_t*>(buffer);
  if (s->pos + count > s->bytes.size()) s->bytes.resize(s->pos + count);
  std::copy(p, p + count, s->bytes.begin() + s->pos);
  s->pos += count;
  return count;
}
// Only moves pos; skipped bytes appear when a later write grows the buffer.
OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* user) {
  static_cast<Sink*>(user)->pos += count;
  return count;
}
// Sets the absolute write position and always succeeds.
OPJ_BOOL SinkSeek(OPJ_OFF_T pos, void* user) {
  static_cast<Sink*>(user)->pos = pos;
  return OPJ_TRUE;
}

// Lossless JPEG 2000 of `components` planes with the given precision; the
// sample of component c at (x, y) comes from value(c, x, y).
Bytes EncodeJ2k(OPJ_CODEC_FORMAT format, int width, int height, int components, int precision,
                OPJ_COLOR_SPACE space, const std::function<int(int, int, int)>& value,
                bool withAlpha = false, int resolutions = 3, int tileSize = 0, int dx = 1,
                int dy = 1) {
  // Every component sampled at every dx-th column and dy-th row.
  const int compWidth = (width + dx - 1) / dx, compHeight = (height + dy - 1) / dy;
  // Every component gets the same sampling step and a size rounded up: width 23 with dx 5 gives 5
  // columns, height 8 with dy 3 gives 3 rows.
  std::vector<opj_image_cmptparm_t> parms(components);
  for (auto& p : parms) {
    p = opj_image_cmptparm_t{};
    p.dx = dx;
    p.dy = dy;
    p.w = compWidth;
    p.h = compHeight;
    p.prec = precision;
  }
  opj_image_t* image = opj_image_create(components, parms.data(), space);
  // The image area is the full size, while each component's data is row-major with compWidth
  // samples per row.
  image->x1 = width;
  image->y1 = height;
  for (int c = 0; c < components; ++c) {
    for (int y = 0; y < compHeight; ++y)
      for (int x = 0; x < compWidth; ++x) image->comps[c].data[y * compWidth + x] = value(c, x, y);
  }
  // Only the last component is marked as alpha, so the alpha cases pass one extra component.
  if (withAlpha) image->comps[components - 1].alpha = 1;
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // A code stream with n resolution levels can be reduced by at most n - 1 halvings, which the
  // size hint test depends on.
  parameters.numresolution = resolutions;
  if (tileSize > 0) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = tileSize;
  }
  opj_codec_t* codec = opj_create_compress(format);
  opj_setup_encoder(codec, &parameters, image);
  Sink sink;
  // OPJ_FALSE makes this an output stream.
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, SinkWrite);
  opj_stream_set_skip_function(stream, SinkSkip);
  opj_stream_set_seek_function(stream, SinkSeek);
  // The three steps short-circuit on the first failure, and the bytes collected so far are
  // returned either way.
  EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
              opj_end_compress(codec, stream));
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return sink.bytes;
}

TEST(Jpeg2000Reader, GrayColourAlphaAndPrecision) {
  struct Case {
    const char* name;
    OPJ_CODEC_FORMAT format;
    int components, precision;
    OPJ_COLOR_SPACE space;
    bool alpha;
    Rgb expected;  // at (3, 1)
    int expectedAlpha;
  };
  // Component c at (x, y) is (c + 1) * 10 + x + y scaled to the precision.
  const std::vector<Case> cases = {
      {"gray 8 bit code stream", OPJ_CODEC_J2K, 1, 8, OPJ_CLRSPC_GRAY, false, {14, 14, 14}, 255},
      {"gray 8 bit JP2", OPJ_CODEC_JP2, 1, 8, OPJ_CLRSPC_GRAY, false, {14, 14, 14}, 255},
      {"gray 12 bit", OPJ_CODEC_JP2, 1, 12, OPJ_CLRSPC_GRAY, false, {14, 14, 14}, 255},
      {"gray with alpha", OPJ_CODEC_JP2, 2, 8, OPJ_CLRSPC_GRAY, true, {14, 14, 14}, 24},
      {"colour", OPJ_CODEC_JP2, 3, 8, OPJ_CLRSPC_SRGB, false, {14, 24, 34}, 255},
      {"colour 16 bit", OPJ_CODEC_JP2, 3, 16, OPJ_CLRSPC_SRGB, false, {14, 24, 34}, 255},
      {"colour with alpha", OPJ_CODEC_JP2, 4, 8, OPJ_CLRSPC_SRGB, true, {14, 24, 34}, 44},
      {"colour code stream", OPJ_CODEC_J2K, 3, 8, OPJ_CLRSPC_SRGB, false, {14, 24, 34}, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Samples are built at 8 bits and shifted up to the case's precision.
    const int shift = c.precision - 8;
    const Bytes file = EncodeJ2k(
        c.format, 8, 4, c.components, c.precision, c.space,
        [&](int comp, int x, int y) {
          const int v = (comp + 1) * 10 + x + y;
          // The second term fills the low bits with ones only when v >= 128; here v is at most 50,
          // so values are only shifted. At (3, 1), component 0 is 10 + 3 + 1 = 14, and the others
          // give 24, 34 and 44. At 12 bits, 14 is stored as 224 and reads back as 14.
          return (v << shift) | ((1 << shift) - 1) * (v >> 7);
        },
        c.alpha);
    // A bare code stream goes to the J2K reader and a wrapped file to the JP2 reader.
    auto reader = c.format == OPJ_CODEC_J2K ? MakeJ2kReader() : MakeJp2Reader();
    EXPECT_EQ(reader->FrameCount(View(file)), 1);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*reader, file, bitmap, params));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(params.SourceWidth, 8);
    EXPECT_EQ(PixelAt(bitmap, 3, 1), c.expected);
    EXPECT_EQ(AlphaAt(bitmap, 3, 1), c.expectedAlpha);
    EXPECT_EQ(bitmap.HasAlpha(), c.alpha);
  }
}

// 64 x 48 pixels with 4 resolution levels, so at most 3 halvings, down to 8 x 6.
TEST(Jpeg2000Reader, SizeHintReducesResolution) {
  const Bytes file = EncodeJ2k(
      OPJ_CODEC_JP2, 64, 48, 3, 8, OPJ_CLRSPC_SRGB, [](int c, int, int) { return 50 * (c + 1); },
      false, 4);
  struct Case {
    int hintW, hintH;
    uint8_t reduction;
    int width, height;
  };
  // The 16 x 12 hint is met exactly by 64 → 32 → 16 and 48 → 24 → 12. A 17-wide hint stops at 32 x
  // 24, because 16 is below 17.
  const std::vector<Case> cases = {
      {16, 12, 0, 16, 12},  // two halvings still meet the hint
      {17, 12, 0, 32, 24},  // the next one would go below it
      {1, 1, 0, 8, 6},      // no more halvings than resolution levels
      {16, 12, 1, 64, 48},  // only the automatic mode reduces
      {0, 0, 0, 64, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hintW);
    Bitmap bitmap;
    ImageParams params;
    params.SizeHintWidth = c.hintW;
    params.SizeHintHeight = c.hintH;
    params.JpegReduction = c.reduction;
    ASSERT_TRUE(ReadFrame(*MakeJp2Reader(), file, bitmap, params));
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(params.SourceWidth, 64);
    EXPECT_EQ(params.SourceHeight, 48);
    // After reading, the size hint holds the size actually delivered, while SourceWidth and
    // SourceHeight keep the full size.
    EXPECT_EQ(params.SizeHintWidth, c.width);
    // The value ignores position, so every pixel has the same colour at any reduction.
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{50, 100, 150}));
  }
}

// A box is a big-endian 32-bit length that counts its own 8-byte header, then the 4-letter type,
// then the body.
Bytes Box(const char* type, const Bytes& body) {
  Bytes b;
  PutBE32(b, static_cast<uint32_t>(8 + body.size()));
  Append(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A JP2 file around a one-component code stream of palette indexes, with
// the palette and its component mapping in the header box.
Bytes PaletteJp2(const Bytes& codeStream, int width, int height,
                 const std::vector<std::array<uint8_t, 3>>& palette) {
  Bytes ihdr, colr, pclr, cmap, header, file;
  PutBE32(ihdr, height);
  PutBE32(ihdr, width);
  PutBE16(ihdr, 1);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});  // 8-bit unsigned, JPEG 2000, colour known
  colr.insert(colr.end(), {1, 0, 0});
  PutBE32(colr, 16);  // sRGB
  // Entry count, then 3 columns of 8 bits each, written as 7 (bits minus one), then the entries.
  PutBE16(pclr, static_cast<uint32_t>(palette.size()));
  pclr.insert(pclr.end(), {3, 7, 7, 7});
  for (const auto& entry : palette) pclr.insert(pclr.end(), entry.begin(), entry.end());
  // Each output channel maps component 0 through the palette (mapping type 1) to palette column 0,
  // 1 or 2.
  for (uint8_t column = 0; column < 3; ++column) {
    PutBE16(cmap, 0);
    cmap.insert(cmap.end(), {1, column});
  }
  for (const Bytes& box :
       {Box("ihdr", ihdr), Box("colr", colr), Box("pclr", pclr), Box("cmap", cmap)})
    header.insert(header.end(), box.begin(), box.end());
  // The file is the signature box, then ftyp with brand "jp2 ", minor version 0 and one compatible
  // brand, then the header box, then the code stream.
  Bytes signature = {0x0D, 0x0A, 0x87, 0x0A}, ftyp;
  Append(ftyp, "jp2 ");
  PutBE32(ftyp, 0);
  Append(ftyp, "jp2 ");
  for (const Bytes& box :
       {Box("jP  ", signature), Box("ftyp", ftyp), Box("jp2h", header), Box("jp2c", codeStream)})
    file.insert(file.end(), box.begin(), box.end());
  return file;
}

TEST(Jpeg2000Reader, PaletteIndexesBecomeTheirColours) {
  const std::vector<std::array<uint8_t, 3>> palette = {
      {255, 0, 0}, {0, 128, 0}, {10, 20, 250}, {255, 255, 255}};
  // At (3, 1) the index is 5 % 4 = 1, so that pixel must be {0, 128, 0}.
  auto index = [](int, int x, int y) { return (x + 2 * y) % 4; };
  const Bytes file =
      PaletteJp2(EncodeJ2k(OPJ_CODEC_J2K, 9, 5, 1, 8, OPJ_CLRSPC_GRAY, index), 9, 5, palette);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeJp2Reader(), file, bitmap, params));
  ASSERT_EQ(bitmap.Width(), 9);
  ASSERT_EQ(bitmap.Height(), 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) {
      const auto& c = palette[index(0, x, y)];
      EXPECT_EQ(PixelAt(bitmap, x, y), (Rgb{c[0], c[1], c[2]})) << x << "," << y;
    }
  }
}

// Components kept at a fraction of the image's size are delivered at the
// image's size, each sample covering its dx by dy pixels.
TEST(Jpeg2000Reader, SubsampledComponentsAreDeliveredAtImageSize) {
  struct Case {
    const char* name;
    int components;
    OPJ_COLOR_SPACE space;
    int dx, dy;
  };
  const Case cases[] = {{"gray 5 x 3", 1, OPJ_CLRSPC_GRAY, 5, 3},
                        {"colour 2 x 2", 3, OPJ_CLRSPC_SRGB, 2, 2}};
  auto value = [](int c, int x, int y) { return (x * 40 + y * 25 + c * 60) & 255; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With dx 5 and dy 3, the grey case stores 5 x 3 samples, so pixel (22, 7) must show sample
    // (4, 2).
    const int width = 23, height = 8;
    const Bytes file = EncodeJ2k(OPJ_CODEC_J2K, width, height, c.components, 8, c.space, value,
                                 false, 2, 0, c.dx, c.dy);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeJ2kReader(), file, bitmap, params));
    ASSERT_EQ(bitmap.Width(), width);
    ASSERT_EQ(bitmap.Height(), height);
    EXPECT_EQ(params.SourceWidth, width);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Integer division maps each pixel to the sample covering it.
        const int cx = x / c.dx, cy = y / c.dy;
        const uint8_t r = value(0, cx, cy);
        const Rgb want = c.components == 1 ? Rgb{r, r, r}
                                           : Rgb{r, static_cast<uint8_t>(value(1, cx, cy)),
                                                 static_cast<uint8_t>(value(2, cx, cy))};
        if (!(PixelAt(bitmap, x, y) == want)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Jpeg2000Reader, DamagedFilesFail) {
  const Bytes good = EncodeJ2k(OPJ_CODEC_JP2, 32, 32, 3, 8, OPJ_CLRSPC_SRGB,
                               [](int c, int x, int y) { return (x * 7 + y * 3 + c * 50) & 255; });
  std::vector<Bytes> bad;
  // A third of the file, and then only its first 40 bytes; both must fail.
  bad.emplace_back(good.begin(), good.begin() + good.size() / 3);
  bad.emplace_back(good.begin(), good.begin() + 40);
  Bytes box = good;
  // Byte 4 is the first letter of the signature box type "jP  ".
  box[4] = 'x';  // signature box type
  bad.push_back(box);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeJp2Reader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // A JP2 file is not a bare code stream, and the pixel limit holds.
  EXPECT_FALSE(ReadFrame(*MakeJ2kReader(), good, bitmap, params));
  EXPECT_FALSE(ReadFrame(*MakeJp2Reader(), good, bitmap, params, 0, 32 * 32 - 1));
  EXPECT_FALSE(ReadFrame(*MakeJp2Reader(), good, bitmap, params, 1));
}

// 136 bytes declaring a 12 x 524297 image in 12 x 9 tiles: the decoder would
// set up 58,000 tile records (a gigabyte) before finding the data missing.
TEST(Jpeg2000Reader, LayoutsOfCountlessTilesAreRefusedBeforeDecoding) {
  const Bytes tiny = ReadFileBytes(DataPath("../regress/j2k/58000_tiles_of_12x9.j2k"));
  ASSERT_FALSE(tiny.empty());
  // The layout is refused from its headers alone, so FrameCount reports no frame.
  EXPECT_EQ(MakeJ2kReader()->FrameCount(View(tiny)), 0);
  // A tiled stream within the rule still loads.
  const Bytes tiled = EncodeJ2k(
      OPJ_CODEC_J2K, 64, 64, 1, 8, OPJ_CLRSPC_GRAY, [](int, int x, int y) { return (x + y) & 255; },
      false, 3, 16);
  ASSERT_FALSE(tiled.empty());
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeJ2kReader(), tiled, bitmap, params));
  EXPECT_EQ(bitmap.Width(), 64);
  // (63 + 63) & 255 is 126, so the bottom-right tile decodes to its own values.
  EXPECT_EQ(PixelAt(bitmap, 63, 63), (Rgb{126, 126, 126}));
}

}  // namespace
}  // namespace pictavo::test
