#include <gtest/gtest.h>

#include "imaging/image_reader.h"
#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

void Record(Bytes& b, uint32_t type, std::initializer_list<uint32_t> values) {
  PutLE32(b, type);
  PutLE32(b, 8 + 4 * values.size());
  for (uint32_t v : values) PutLE32(b, v);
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
  Record(records, 14, {0, 16, 20});  // EOF

  Bytes b;
  PutLE32(b, 1);                                        // header record
  PutLE32(b, 108);                                      // its size
  for (uint32_t v : {0, 0, 100, 50}) PutLE32(b, v);     // bounds, device pixels
  for (uint32_t v : {0, 0, 3125, 1562}) PutLE32(b, v);  // frame, 0.01 mm
  PutLE32(b, 0x464D4520);                               // " EMF"
  PutLE32(b, 0x10000);
  PutLE32(b, 108 + records.size());
  PutLE32(b, 9);  // records
  PutLE32(b, 3);  // handles
  PutLE32(b, 0);  // description
  PutLE32(b, 0);
  PutLE32(b, 0);  // palette entries
  for (uint32_t v : {1024, 768, 320, 240, 0, 0, 0, 320000, 240000}) PutLE32(b, v);
  b.insert(b.end(), records.begin(), records.end());
  return b;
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
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeEmfReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeEmfReader(), good, bitmap, params, 0, 100 * 50 - 1));
}

}  // namespace
}  // namespace pictavo::test
