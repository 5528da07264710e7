#include <gtest/gtest.h>

#include "imaging/image_reader.h"
#include "imaging/readers/isolated_run.h"
#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

void Record(Bytes& b, uint32_t type, std::initializer_list<uint32_t> values) {
  PutLE32(b, type);
  PutLE32(b, 8 + 4 * values.size());
  for (uint32_t v : values) PutLE32(b, v);
}

void PutString16(Bytes& b, const std::string& ascii) {
  for (char c : ascii) PutLE16(b, static_cast<uint8_t>(c));
}

// Wraps records in a header and an end record; w x h device pixels.
Bytes WrapEmf(const Bytes& records, int recordCount, uint32_t w, uint32_t h) {
  Bytes b;
  PutLE32(b, 1);                                              // header record
  PutLE32(b, 108);                                            // its size
  for (uint32_t v : {0u, 0u, w, h}) PutLE32(b, v);            // bounds, device pixels
  for (uint32_t v : {0u, 0u, w * 26, h * 26}) PutLE32(b, v);  // frame, 0.01 mm
  PutLE32(b, 0x464D4520);                                     // " EMF"
  PutLE32(b, 0x10000);
  PutLE32(b, 108 + records.size() + 20);
  PutLE32(b, recordCount + 2);
  PutLE32(b, 4);  // handles
  PutLE32(b, 0);  // description
  PutLE32(b, 0);
  PutLE32(b, 0);  // palette entries
  for (uint32_t v : {1024, 768, 270, 203, 0, 0, 0, 270000, 203000}) PutLE32(b, v);
  b.insert(b.end(), records.begin(), records.end());
  Record(b, 14, {0, 16, 20});  // EOF
  return b;
}

// 200 x 60: bold "Pictavo" in black from (10, 10), and a 4 x 2 bitmap of
// alternating red and blue stretched over (150, 10) to (190, 50).
Bytes MakeEmfWithTextAndBitmap() {
  Bytes records;
  Bytes font;  // ExtCreateFontIndirectW: handle, then LOGFONTW
  PutLE32(font, 82);
  PutLE32(font, 8 + 4 + 92);
  PutLE32(font, 1);
  for (uint32_t v : {static_cast<uint32_t>(-40), 0u, 0u, 0u, 700u}) PutLE32(font, v);
  for (int i = 0; i < 8; ++i) font.push_back(0);
  PutString16(font, "Helvetica");
  font.resize(font.size() + 64 - 2 * 9);
  records.insert(records.end(), font.begin(), font.end());
  Record(records, 37, {1});  // SelectObject
  Record(records, 24, {0});  // SetTextColor black
  Record(records, 18, {1});  // SetBkMode transparent

  const std::string text = "Pictavo";  // ExtTextOutW
  const uint32_t offString = 8 + 16 + 4 + 8 + 40;
  const uint32_t stringBytes = 2 * text.size() + (2 * text.size()) % 4;
  Bytes t;
  PutLE32(t, 84);
  PutLE32(t, offString + stringBytes + 4 * text.size());
  for (uint32_t v : {0, 0, 200, 60}) PutLE32(t, v);    // bounds
  PutLE32(t, 1);                                       // graphics mode
  for (int i = 0; i < 2; ++i) PutLE32(t, 0x3F800000);  // scales 1.0f
  for (uint32_t v : {10u, 10u, static_cast<uint32_t>(text.size()), offString, 0u, 0u, 0u, 0u, 0u,
                     offString + stringBytes})
    PutLE32(t, v);
  PutString16(t, text);
  t.resize(t.size() + (2 * text.size()) % 4);
  for (size_t i = 0; i < text.size(); ++i) PutLE32(t, 24);  // advances
  records.insert(records.end(), t.begin(), t.end());

  Bytes bits;  // bottom row first, 12 bytes a row
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool red = (x + y) % 2 == 0;
      bits.insert(bits.end(), {uint8_t(red ? 0 : 255), 0, uint8_t(red ? 255 : 0)});
    }
  Bytes info;  // BITMAPINFOHEADER, 24 bits
  for (uint32_t v : {40u, 4u, 2u}) PutLE32(info, v);
  PutLE16(info, 1);
  PutLE16(info, 24);
  for (uint32_t v : {0u, static_cast<uint32_t>(bits.size()), 0u, 0u, 0u, 0u}) PutLE32(info, v);
  const uint32_t fixed = 8 + 16 + 24 + 16 + 8 + 8;
  Bytes dib;  // StretchDIBits
  PutLE32(dib, 81);
  PutLE32(dib, fixed + info.size() + bits.size());
  for (uint32_t v : {0, 0, 200, 60, 150, 10, 0, 0, 4, 2}) PutLE32(dib, v);
  for (uint32_t v :
       {fixed, static_cast<uint32_t>(info.size()), fixed + static_cast<uint32_t>(info.size()),
        static_cast<uint32_t>(bits.size()), 0u, 0x00CC0020u, 40u, 40u})
    PutLE32(dib, v);
  dib.insert(dib.end(), info.begin(), info.end());
  dib.insert(dib.end(), bits.begin(), bits.end());
  records.insert(records.end(), dib.begin(), dib.end());
  return WrapEmf(records, 6, 200, 60);
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}

// A 100 x 50 pixel metafile: a red left half and a blue right half.
Bytes MakeEmf() {
  Bytes records;
  Record(records, 39, {1, 0, 0x000000FF, 0});  // CreateBrushIndirect solid red (0x00BBGGRR)
  Record(records, 37, {1});                    // SelectObject
  Record(records, 37, {0x80000008});           // SelectObject stock NULL_PEN
  Record(records, 43, {0, 0, 50, 50});         // Rectangle
  Record(records, 39, {2, 0, 0x00FF0000, 0});  // blue
  Record(records, 37, {2});
  Record(records, 43, {50, 0, 100, 50});
  return WrapEmf(records, 7, 100, 50);
}

TEST(EmfReader, DrawsRecordsAtTheirPixelSize) {
  const Bytes emf = MakeEmf();
  auto reader = MakeEmfReader();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->FrameCount(View(emf)), 1);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*reader, emf, bitmap, params));
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(bitmap.Width(), 100);
  EXPECT_EQ(bitmap.Height(), 50);
  EXPECT_EQ(params.SourceHeight, 50);
  EXPECT_EQ(params.DpiX, 96);
  EXPECT_EQ(PixelAt(bitmap, 20, 25), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(bitmap, 80, 25), (Rgb{0, 0, 255}));
  EXPECT_FALSE(bitmap.HasAlpha());
  EXPECT_FALSE(ReadFrame(*reader, emf, bitmap, params, 1));

  // Through detection and the loader, whatever the name.
  Bitmap loaded;
  ImageParams loadedParams;
  ASSERT_TRUE(ReadImageBytes(loaded, View(emf), "dat", loadedParams, true));
  EXPECT_EQ(loaded.Width(), 100);
}

TEST(EmfReader, DrawsAtTheSizeAskedFor) {
  struct Case {
    int hintWidth, hintHeight;
    uint64_t maxPixels;
    int width, height;
  };
  const Case cases[] = {
      {40, 400, kDefaultMaxPixels, 40, 20},
      {1000, 300, kDefaultMaxPixels, 600, 300},
      {0, 0, 1250, 50, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hintWidth << " x " << c.hintHeight);
    Bitmap bitmap;
    ImageParams params;
    params.SizeHintWidth = c.hintWidth;
    params.SizeHintHeight = c.hintHeight;
    ASSERT_TRUE(ReadFrame(*MakeEmfReader(), MakeEmf(), bitmap, params, 0, c.maxPixels));
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_TRUE(Near(PixelAt(bitmap, c.width / 8, c.height / 2), Rgb{255, 0, 0}));
    EXPECT_TRUE(Near(PixelAt(bitmap, c.width * 7 / 8, c.height / 2), Rgb{0, 0, 255}));
  }
}

TEST(EmfReader, DrawsTextAndStretchesBitmapsOverTheirBox) {
  const Bytes emf = MakeEmfWithTextAndBitmap();
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeEmfReader(), emf, bitmap, params));
  ASSERT_EQ(bitmap.Width(), 200);
  ASSERT_EQ(bitmap.Height(), 60);
  int dark = 0;
  for (int y = 10; y < 55; ++y)
    for (int x = 10; x < 140; ++x) dark += PixelAt(bitmap, x, y).g < 100;
  EXPECT_GT(dark, 500) << "no text drawn";
  EXPECT_EQ(PixelAt(bitmap, 145, 5), (Rgb{255, 255, 255}));
  // The bitmap fills its 40 x 40 box (not 40 x 20), with its bottom row at the bottom.
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  EXPECT_TRUE(Near(PixelAt(bitmap, 155, 14), blue)) << PixelAt(bitmap, 155, 14);
  EXPECT_TRUE(Near(PixelAt(bitmap, 155, 46), red)) << PixelAt(bitmap, 155, 46);
  EXPECT_TRUE(Near(PixelAt(bitmap, 186, 14), red)) << PixelAt(bitmap, 186, 14);
  EXPECT_TRUE(Near(PixelAt(bitmap, 186, 46), blue)) << PixelAt(bitmap, 186, 46);
}

// Text 3.6 million pixels high: the renderer stops the process it runs in.
TEST(EmfReader, DrawingThatStopsTheRendererFailsPlainly) {
  if (!formats::DecodersRunIsolated()) GTEST_SKIP() << "this build decodes in-process";
  const Bytes emf = ReadFileBytes(DataPath("../regress/emf/text_too_large_for_the_renderer.emf"));
  ASSERT_FALSE(emf.empty());
  auto reader = MakeEmfReader();
  EXPECT_EQ(reader->FrameCount(View(emf)), 1);
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*reader, emf, bitmap, params));
  EXPECT_TRUE(ReadFrame(*reader, MakeEmf(), bitmap, params));
}

TEST(EmfReader, DamagedFilesFail) {
  const Bytes good = MakeEmf();
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.begin() + 60);
  bad.emplace_back(good.begin(), good.end() - 20);  // records cut
  Bytes signature = good;
  signature[40] = 'X';
  bad.push_back(signature);
  Bytes total = good;  // declares more bytes than there are
  total[50] = 0x10;
  bad.push_back(total);
  Bytes headerSize = good;
  headerSize[4] = 8;
  bad.push_back(headerSize);
  bad.push_back(FromText(std::string(128, 'e')));
  Bytes unknown;  // a record type beyond the format's last
  Record(unknown, 200, {0, 0});
  bad.push_back(WrapEmf(unknown, 1, 100, 50));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeEmfReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // A drawing larger than the pixel limit is drawn smaller, not refused.
  ASSERT_TRUE(ReadFrame(*MakeEmfReader(), good, bitmap, params, 0, 100 * 50 - 1));
  EXPECT_LE(bitmap.Width() * bitmap.Height(), 100 * 50 - 1);
  EXPECT_GT(bitmap.Width(), 100 * 9 / 10);
}

// A metafile whose drawing is in EMF+ records, not drawn here, is refused
// with its reason rather than given as a white page; one that says its
// plain records draw it all ("dual") is drawn from those, unless none of
// them draws anything.
TEST(EmfReader, DrawingInEmfPlusRecordsAloneIsRefusedPlainly) {
  struct Case {
    const char* what;
    uint16_t headerFlags;
    bool plainRectangle;
    bool drawn;
  };
  const Case cases[] = {{"EMF+ only", 0, true, false},
                        {"dual", 1, true, true},
                        {"dual, but no plain record draws", 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes records;
    // Comment: data length, "EMF+", then the EMF+ header record (type,
    // flags, size, data size, version, flags, dpi x, dpi y).
    Record(records, 70,
           {32, 0x2B464D45, static_cast<uint32_t>(c.headerFlags) << 16 | 0x4001, 28, 16, 0xDBC01002,
            1, 96, 96});
    Record(records, 39, {1, 0, 0x000000FF, 0});  // red brush
    Record(records, 37, {1});
    if (c.plainRectangle) Record(records, 43, {0, 0, 100, 50});
    const Bytes emf = WrapEmf(records, 5, 100, 50);
    Bitmap bitmap;
    const DecodeResult result = MakeEmfReader()->Decode(View(emf), DecodeRequest{}, bitmap);
    EXPECT_EQ(static_cast<bool>(result), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(PixelAt(bitmap, 50, 25), (Rgb{255, 0, 0}));
    } else {
      ASSERT_TRUE(result.Error);
      EXPECT_EQ(result.Error->Reason, ReadFailure::DecoderFailed);
      EXPECT_NE(result.Error->Detail.find("EMF+"), std::string::npos);
      ImageParams params;
      EXPECT_FALSE(ReadImageBytes(bitmap, View(emf), "emf", params, true));
    }
  }
}

}  // namespace
}  // namespace pictavo::test
