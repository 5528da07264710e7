/*
 * Tests the icon and cursor readers on files built byte by byte. MakeDib writes a 40-byte bitmap
 * header, the palette, the colour rows bottom-up and then the 1-bit AND mask. MakePng encodes RGBA
 * through libpng's simplified API. MakeIconFile puts the images behind a 6-byte header and one
 * 16-byte directory record per image. One test checks that each entry is a frame with its own
 * transparency and that type 1 and type 2 files go to different readers; the other breaks single
 * fields and expects failure.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

// A DIB entry of width x height: colour rows bottom-up, then the AND mask.
Bytes MakeDib(int width, int height, int bits, const Bytes& palette,
              const std::vector<Bytes>& rowsTopDown, const std::vector<Bytes>& maskTopDown) {
  // Header size 40, then width, and a height doubled because it counts the colour rows and the
  // mask rows together.
  Bytes b;
  PutLE32(b, 40);
  PutLE32(b, width);
  PutLE32(b, 2 * height);
  PutLE16(b, 1);
  PutLE16(b, bits);
  // Compression, image size, both resolutions and both colour counts are all zero.
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  // Each colour row is padded with zeros to AlignedRowLength(width, bits), and rows are written
  // from the bottom row up.
  const size_t colourRow = AlignedRowLength(width, bits);
  for (int y = height - 1; y >= 0; --y) {
    Bytes row = rowsTopDown[y];
    row.resize(colourRow, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  // Each mask row is padded to 4 bytes, which holds the 1-bit mask of any width these tests use;
  // an empty mask vector writes no mask.
  for (int y = height - 1; y >= 0 && !maskTopDown.empty(); --y) {
    Bytes row = maskTopDown[y];
    row.resize(4, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The first call, with a null buffer, only reports the size needed; the second call writes into a
// buffer of that size.
Bytes MakePng(int width, int height, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Images start after the header and all directory records: with four entries the first image is at
// offset 6 + 64 = 70, and each further one follows the previous image's size.
Bytes MakeIconFile(int type, const std::vector<Bytes>& images) {
  Bytes b;
  PutLE16(b, 0);
  PutLE16(b, type);
  PutLE16(b, images.size());
  uint32_t offset = 6 + 16 * images.size();
  for (const Bytes& image : images) {
    // Width, height, colour count and reserved byte are zero; each record then gives 1 plane, 32
    // bits, the image's size and its offset.
    b.insert(b.end(), {0, 0, 0, 0});
    PutLE16(b, 1);
    PutLE16(b, 32);
    PutLE32(b, image.size());
    PutLE32(b, offset);
    offset += image.size();
  }
  for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

TEST(IconReader, EveryEntryIsAFrameWithItsTransparency) {
  // 1: 2 x 2, 1 bit, palette black/red; top-left transparent by the mask.
  const Bytes dib1 =
      MakeDib(2, 2, 1, {0, 0, 0, 0, 0, 0, 255, 0}, {{0x40}, {0x80}}, {{0x80}, {0x00}});
  // 2: 2 x 1, 32 bit with its own alpha (the mask says opaque but is ignored).
  const Bytes dib32 = MakeDib(2, 1, 32, {}, {{255, 0, 0, 0x40, 0, 255, 0, 255}}, {{0x00}});
  // 3: 3 x 1 PNG, half-transparent green in the middle.
  const Bytes png = MakePng(3, 1, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255});
  // 4: 24 bit without any mask bit set: no alpha channel at all.
  const Bytes dib24 = MakeDib(1, 1, 24, {}, {{1, 2, 3}}, {{0x00}});
  // Type 1 marks an icon file, and the entries become frames 0 to 3 in this order.
  const Bytes ico = MakeIconFile(1, {dib1, dib32, png, dib24});

  auto reader = MakeIconReader();
  ASSERT_EQ(reader->FrameCount(View(ico)), 4);
  Bitmap bitmap;
  ImageParams params;

  // The dib1 palette is BGRA, so entry 1 is red. The top row byte 0x40 gives index 0 then 1, which
  // is black then red. The bottom row 0x80 makes (0, 1) red. The mask bit 0x80 on the top row
  // hides only (0, 0).
  ASSERT_TRUE(ReadFrame(*reader, ico, bitmap, params, 0));
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelAt(bitmap, 1, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(bitmap, 0, 1), (Rgb{255, 0, 0}));
  EXPECT_EQ(AlphaAt(bitmap, 0, 0), 0);
  EXPECT_EQ(AlphaAt(bitmap, 1, 0), 255);
  EXPECT_EQ(AlphaAt(bitmap, 0, 1), 255);

  ASSERT_TRUE(ReadFrame(*reader, ico, bitmap, params, 1));
  // The 32-bit pixels are stored as BGRA: 255,0,0,0x40 is blue with alpha 0x40, and the mask is
  // not applied.
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(AlphaAt(bitmap, 0, 0), 0x40);
  EXPECT_EQ(AlphaAt(bitmap, 1, 0), 255);

  ASSERT_TRUE(ReadFrame(*reader, ico, bitmap, params, 2));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(params.SourceWidth, 3);
  EXPECT_EQ(PixelAt(bitmap, 1, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(AlphaAt(bitmap, 1, 0), 128);

  ASSERT_TRUE(ReadFrame(*reader, ico, bitmap, params, 3));
  // The 24-bit bytes 1, 2, 3 are blue, green, red, so they read back reversed.
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{3, 2, 1}));
  EXPECT_FALSE(bitmap.HasAlpha());

  EXPECT_FALSE(ReadFrame(*reader, ico, bitmap, params, 4));
  // An icon file is no cursor file and the other way round.
  EXPECT_EQ(MakeCursorReader()->FrameCount(View(ico)), 0);
  const Bytes cur = MakeIconFile(2, {dib1});
  EXPECT_EQ(MakeCursorReader()->FrameCount(View(cur)), 1);
  EXPECT_TRUE(ReadFrame(*MakeCursorReader(), cur, bitmap, params, 0));
}

TEST(IconReader, DamagedFilesFail) {
  // 8 bits per pixel with a full 256-entry BGRA palette of 1024 bytes.
  const Bytes dib = MakeDib(2, 2, 8, Bytes(1024, 0), {{1, 2}, {3, 4}}, {{0}, {0}});
  const Bytes good = MakeIconFile(1, {dib});
  std::vector<Bytes> bad;
  // Dropping 30 bytes leaves the directory's image size reaching past the end of the data.
  bad.emplace_back(good.begin(), good.end() - 30);  // entry size past the end
  Bytes count = good;
  // Byte 4 is the low byte of the image count, so this leaves no entries.
  count[4] = 0;
  bad.push_back(count);
  Bytes reserved = good;
  reserved[0] = 1;
  bad.push_back(reserved);
  Bytes depth = good;
  // 22 is the 6-byte header plus one 16-byte record, so this is the bitmap header's bit count; 7
  // is not a depth the reader accepts.
  depth[22 + 14] = 7;
  bad.push_back(depth);
  Bytes oddHeight = good;
  // This is the low byte of the doubled height, and an odd value can't be split into colour rows
  // and mask rows.
  oddHeight[22 + 8] = 3;
  bad.push_back(oddHeight);
  Bytes pngCut = MakeIconFile(1, {MakePng(4, 4, Bytes(64, 9))});
  pngCut[pngCut.size() - 20] ^= 0xFF;  // damaged image data
  bad.push_back(pngCut);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeIconReader(), bad[i], bitmap, params));
  }
}

}  // namespace
}  // namespace pictavo::test
