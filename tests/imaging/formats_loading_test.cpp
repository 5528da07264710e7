/*
 * Builds tiny 3 x 2 files in further formats by hand, plus a WebP from libwebp. It checks that the
 * loader picks the reader from content or extension and reports source size, pixel format and
 * frame count. It also checks that loading fails on a frame past the last one or on a cut file.
 * Each first pixel is red, or black for bilevel formats, so one pixel shows the data was decoded.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>

#include "imaging/image_reader.h"
#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// Small files of the further formats, each 3 x 2 with a red first pixel
// (or, for bilevel ones, a black first pixel).
Bytes Pcx() {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  b[8] = 2;   // xMax
  b[10] = 1;  // yMax
  b[65] = 3;
  b[66] = 3;  // bytes per line
  for (int y = 0; y < 2; ++y)
    for (uint8_t v : {255, 0, 0, 0, 0, 0, 0, 0, 0}) {
      // Byte values with both top bits set would read as run counts, so each is written as a run
      // of one (0xC1) followed by the value. The 255 of the first pixel takes this path.
      if ((v & 0xC0) == 0xC0) b.push_back(0xC1);
      b.push_back(v);
    }
  return b;
}

// Two copies of the PCX page sit behind an offset table of 16 and 16 plus the page size, closed by
// a zero entry, giving two frames.
Bytes Dcx() {
  const Bytes page = Pcx();
  Bytes b;
  PutLE32(b, 987654321);
  PutLE32(b, 16);
  PutLE32(b, 16 + page.size());
  PutLE32(b, 0);
  b.insert(b.end(), page.begin(), page.end());
  b.insert(b.end(), page.begin(), page.end());
  return b;
}

Bytes Tga() {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
  for (int i = 0; i < 6; ++i) b.insert(b.end(), {0, 0, uint8_t(i == 0 ? 255 : 0)});
  return b;
}

Bytes Psd() {
  Bytes b;
  Append(b, "8BPS");
  PutBE16(b, 1);
  b.insert(b.end(), 6, 0);
  PutBE16(b, 3);
  PutBE32(b, 2);
  PutBE32(b, 3);
  PutBE16(b, 8);
  PutBE16(b, 3);
  PutBE32(b, 0);
  PutBE32(b, 0);
  PutBE32(b, 0);
  PutBE16(b, 0);
  // Channels are stored one after another, six bytes each. Only the first byte of the first
  // channel is 255.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 6; ++i) b.push_back(c == 0 && i == 0 ? 255 : 0);
  return b;
}

Bytes Ico() {
  Bytes dib;
  PutLE32(dib, 40);
  PutLE32(dib, 3);
  // The DIB height of 4 is twice the icon's 2 rows, since the colour rows are followed by a mask.
  PutLE32(dib, 4);
  PutLE16(dib, 1);
  PutLE16(dib, 24);
  dib.resize(40, 0);
  // Rows go bottom-up, 9 bytes of pixels padded to 12. The red pixel sits in row 0, which is
  // written last.
  for (int y = 1; y >= 0; --y) {
    for (int x = 0; x < 3; ++x) dib.insert(dib.end(), {0, 0, uint8_t(x == 0 && y == 0 ? 255 : 0)});
    dib.insert(dib.end(), 3, 0);  // row padding
  }
  dib.insert(dib.end(), 8, 0);  // opaque mask
  Bytes b;
  PutLE16(b, 0);
  PutLE16(b, 1);
  PutLE16(b, 1);
  b.insert(b.end(), {3, 2, 0, 0});
  PutLE16(b, 1);
  PutLE16(b, 24);
  PutLE32(b, dib.size());
  // 22 is the 6-byte header plus the one 16-byte directory entry.
  PutLE32(b, 22);
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

Bytes Webp() {
  const uint8_t rgba[24] = {255, 0, 0, 255};
  uint8_t* out = nullptr;
  Bytes raw(rgba, rgba + 24);
  // Only the first pixel is given in rgba. The loop makes the other five opaque by setting every
  // fourth byte from index 7.
  for (size_t i = 7; i < 24; i += 4) raw[i] = 255;
  const size_t size = WebPEncodeLosslessRGBA(raw.data(), 3, 2, 12, &out);
  Bytes b(out, out + size);
  WebPFree(out);
  return b;
}

TEST(FurtherFormatsLoading, ContentOrExtensionFindsTheReader) {
  struct Case {
    const char* name;
    Bytes file;
    const char* extension;
    PixelFormat format;
    int frames;
  };
  // The .dat and .png names show that detection by content wins over a missing or wrong extension.
  const std::vector<Case> cases = {
      {"PCX named .dat", Pcx(), "dat", PixelFormat::pf24RGB, 1},
      {"DCX named .dat", Dcx(), "dat", PixelFormat::pf24RGB, 2},
      {"PSD named .dat", Psd(), "dat", PixelFormat::pf24RGB, 1},
      {"icon named .dat", Ico(), "dat", PixelFormat::pf24RGB, 1},
      {"PNM named .dat", FromText("P1\n3 2\n1 0 0\n0 0 0\n"), "dat", PixelFormat::pf1g, 1},
      {"TGA by extension", Tga(), "tga", PixelFormat::pf24RGB, 1},
      {"PCX named .png", Pcx(), "png", PixelFormat::pf24RGB, 1},
      {"WBMP by extension", Bytes{0, 0, 3, 2, 0x00, 0xE0}, "wbmp", PixelFormat::pf1g, 1},
      {"WebP by extension", Webp(), "webp", PixelFormat::pf24RGB, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadImageBytes(bitmap, View(c.file), c.extension, params, true));
    EXPECT_EQ(bitmap.GetPixelFormat(), c.format);
    EXPECT_EQ(params.SourceWidth, 3);
    EXPECT_EQ(params.SourceHeight, 2);
    if (c.format == PixelFormat::pf24RGB) EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{255, 0, 0}));
    else EXPECT_FALSE(WhiteAt(bitmap, 0, 0));
    EXPECT_EQ(FrameCountBytes(View(c.file), c.extension), c.frames);
  }
}

TEST(FurtherFormatsLoading, FilesOnDiskAndDamage) {
  TempDir dir;
  const std::string pcx = dir.File("scan.dat");
  WriteFileBytes(pcx, Pcx());
  Bitmap bitmap;
  ImageParams params;
  EXPECT_TRUE(ReadImageFile(bitmap, pcx, params, true));
  EXPECT_EQ(FrameCount(pcx), 1);

  const std::string dcx = dir.File("fax.dcx");
  WriteFileBytes(dcx, Dcx());
  EXPECT_EQ(FrameCount(dcx), 2);
  // FrameIndex counts from zero: 1 is the second DCX page, and 2 lies past the end.
  params.FrameIndex = 1;
  EXPECT_TRUE(ReadImageFile(bitmap, dcx, params, true));
  params.FrameIndex = 2;
  EXPECT_FALSE(ReadImageFile(bitmap, dcx, params, true));

  Bytes cut = Psd();
  cut.resize(cut.size() - 3);
  const std::string psd = dir.File("cut.psd");
  WriteFileBytes(psd, cut);
  // Reset because params is shared with the DCX reads above.
  params.FrameIndex = 0;
  EXPECT_FALSE(ReadImageFile(bitmap, psd, params, true));
}

TEST(FurtherFormatsLoading, AvifAndMetafileExtensionsAreReadable) {
  // Extensions match whatever their case, as HEIC and HIF show.
  EXPECT_TRUE(IsReadableFile("phone.avif", false));
  EXPECT_TRUE(IsReadableFile("phone.HEIC", false));
  EXPECT_TRUE(IsReadableFile("camera.HIF", false));
  EXPECT_TRUE(IsReadableFile("scan.pnm", false));
  EXPECT_TRUE(IsReadableFile("clip.wmf", false));
  EXPECT_TRUE(IsReadableFile("scan.pcx", false));
  EXPECT_TRUE(IsReadableFile("texture.dds", false));
}

}  // namespace
}  // namespace pictavo::test
