/*
 * Checks that ExifThumbnail returns the JPEG embedded in a JPEG file's Exif block, and returns an
 * empty result for anything else. ExifBlock builds a minimal TIFF structure byte by byte, in
 * either byte order, using Put16 and Put32. JpegWithExif wraps that block into a generated JPEG.
 * The cases compare the extracted bytes with the exact thumbnail that was embedded. A second test
 * cuts a valid file short at each length and expects nothing back.
 */
#include "imagelist/exif_thumbnail.h"

#include <gtest/gtest.h>

#include <string>

#include "support/loading_fixtures.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v in the chosen byte order; higher bits are dropped.
void Put16(Bytes& b, uint32_t v, bool little) {
  if (little) {
    b.push_back(v & 0xFF), b.push_back(v >> 8 & 0xFF);
  } else {
    b.push_back(v >> 8 & 0xFF), b.push_back(v & 0xFF);
  }
}
// Little-endian writes the low half first and big-endian the high half first, so 0x00010002
// becomes 02 00 01 00 or 00 01 00 02.
void Put32(Bytes& b, uint32_t v, bool little) {
  Put16(b, little ? v & 0xFFFF : v >> 16, little);
  Put16(b, little ? v >> 16 : v & 0xFFFF, little);
}

// An Exif TIFF block: an empty first directory, then a second one pointing
// at the thumbnail that follows it.
Bytes ExifBlock(const Bytes& thumbnail, bool little, uint32_t offsetShift = 0) {
  Bytes b;
  b.push_back(little ? 'I' : 'M'), b.push_back(little ? 'I' : 'M');
  Put16(b, 42, little);
  Put32(b, 8, little);
  Put16(b, 0, little);   // IFD0: no entries
  Put32(b, 14, little);  // next: IFD1
  Put16(b, 2, little);
  // The thumbnail begins right after the second directory: its 14-byte start, a 2-byte count, two
  // 12-byte entries and a 4-byte next link give 44.
  const uint32_t dataAt = 14 + 2 + 2 * 12 + 4;
  Put16(b, 0x0201, little), Put16(b, 4, little), Put32(b, 1, little);
  // A nonzero shift moves the stored offset away from where the data really lies, so 4000 points
  // far past the block's end.
  Put32(b, dataAt + offsetShift, little);
  Put16(b, 0x0202, little), Put16(b, 4, little), Put32(b, 1, little);
  Put32(b, static_cast<uint32_t>(thumbnail.size()), little);
  Put32(b, 0, little);
  b.insert(b.end(), thumbnail.begin(), thumbnail.end());
  return b;
}

Bytes JpegWithExif(const Bytes& exif) {
  test::JpegOptions o;
  o.exif = exif;
  return test::MakeJpeg(o);
}

TEST(ExifThumbnailTest, FindsTheEmbeddedJpegOnlyWhenEveryOffsetHolds) {
  test::JpegOptions small;
  small.width = 8;
  small.height = 6;
  const Bytes thumb = test::MakeJpeg(small);
  Bytes notJpeg = thumb;
  // Overwrites the second byte of the JPEG start-of-image marker, so the payload no longer opens
  // as a JPEG.
  notJpeg[1] = 0x00;
  struct Case {
    const char* name;
    Bytes file;
    bool found;
  } cases[] = {
      {"little-endian block", JpegWithExif(ExifBlock(thumb, true)), true},
      {"big-endian block", JpegWithExif(ExifBlock(thumb, false)), true},
      {"offset beyond the block", JpegWithExif(ExifBlock(thumb, true, 4000)), false},
      {"data that is no JPEG", JpegWithExif(ExifBlock(notJpeg, true)), false},
      {"no Exif block", test::MakeJpeg(test::JpegOptions{}), false},
      {"not a JPEG file", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
      {"empty", Bytes{}, false},
  };
  for (const auto& c : cases) {
    const Bytes found = ExifThumbnail({c.file.data(), c.file.size()});
    // Compares with the embedded bytes themselves, so a found case must return exactly the
    // thumbnail and nothing more or less.
    EXPECT_EQ(found == thumb, c.found) << c.name;
    if (!c.found) {
      EXPECT_TRUE(found.empty()) << c.name;
    }
  }
}

TEST(ExifThumbnailTest, TruncatedFilesNeverReadPastTheirEnd) {
  test::JpegOptions small;
  const Bytes file = JpegWithExif(ExifBlock(test::MakeJpeg(small), true));
  // Each prefix of up to 200 bytes must yield an empty result; the copy ends exactly at n, so any
  // read past the cut would go outside the buffer.
  for (size_t n = 0; n < 200 && n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
    EXPECT_TRUE(ExifThumbnail({cut.data(), cut.size()}).empty()) << n;
  }
}

}  // namespace
}  // namespace pictavo
