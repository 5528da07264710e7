/*
 * Tests the searches that decide whether an image file's own compressed data can be embedded
 * unchanged: FindOriginalJpeg, FindOriginalPng and FindOriginalFax. Helpers build minimal JPEG,
 * PNG and TIFF files byte by byte, so each case varies one header field. Each search returns an
 * OriginalImage holding the size, components and data, or nothing. The last test writes TIFFs to a
 * temporary file and checks that the FileSource form of FindOriginalFax, sharing one
 * OriginalFaxCursor across calls, agrees page for page with the in-memory form.
 */
#include "pdf/original_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/byte_source.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

void Segment(Bytes& out, uint8_t marker, const Bytes& body) {
  // Writes 0xFF, the marker byte, then a big-endian length that counts its own two bytes: a 6-byte
  // body gets length 8, written 0x00 0x08.
  out.insert(out.end(), {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
  out.insert(out.end(), body.begin(), body.end());
}

// A JPEG's header segments and a token scan: enough for the search, which
// reads headers only.
Bytes Jpeg(uint8_t frameMarker, uint8_t precision, uint8_t components, bool adobe, bool scan = true,
           bool end = true) {
  Bytes out = {0xFF, 0xD8};
  if (adobe) Segment(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
  // The frame header holds the precision, then height 30 and width 40 as big-endian pairs, then
  // the component count. The tests expect Width 40 and Height 30 from it.
  Bytes frame = {precision, 0, 30, 0, 40, components};
  // Each component gets id c + 1, sampling factors 0x11 and quantisation table 0.
  for (uint8_t c = 0; c < components; ++c) frame.insert(frame.end(), {uint8_t(c + 1), 0x11, 0});
  Segment(out, frameMarker, frame);
  if (scan) {
    Segment(out, 0xDA, {1, 1, 0, 0, 63, 0});
    // These entropy-coded bytes include a stuffed 0xFF 0x00, which the search must not take for a
    // marker.
    out.insert(out.end(), {0x12, 0xFF, 0x00, 0x34});
    if (end) out.insert(out.end(), {0xFF, 0xD9, 0x00});  // a byte after EOI is allowed
  }
  return out;
}

TEST(OriginalImage, JpegKinds) {
  struct Case {
    const char* name;
    Bytes file;
    bool found;
    int components;
    bool inverted;
  } cases[] = {
      {"baseline gray", Jpeg(0xC0, 8, 1, false), true, 1, false},
      {"extended colour", Jpeg(0xC1, 8, 3, false), true, 3, false},
      {"progressive colour", Jpeg(0xC2, 8, 3, false), true, 3, false},
      {"Adobe CMYK", Jpeg(0xC0, 8, 4, true), true, 4, true},
      {"plain CMYK", Jpeg(0xC2, 8, 4, false), true, 4, false},
      {"Adobe colour", Jpeg(0xC0, 8, 3, true), true, 3, false},
      {"lossless", Jpeg(0xC3, 8, 3, false), false, 0, false},
      {"arithmetic", Jpeg(0xC9, 8, 3, false), false, 0, false},
      {"12-bit", Jpeg(0xC1, 12, 3, false), false, 0, false},
      {"two components", Jpeg(0xC0, 8, 2, false), false, 0, false},
      {"no scan", Jpeg(0xC0, 8, 3, false, false), false, 0, false},
      {"cut short", Jpeg(0xC0, 8, 3, false, true, false), false, 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<OriginalImage> image = FindOriginalJpeg(c.file.data(), c.file.size());
    ASSERT_EQ(image.has_value(), c.found) << c.name;
    if (!image) continue;
    EXPECT_EQ(image->Width, 40) << c.name;
    EXPECT_EQ(image->Height, 30) << c.name;
    EXPECT_EQ(image->Components, c.components) << c.name;
    EXPECT_EQ(image->InvertedCmyk, c.inverted) << c.name;
    EXPECT_EQ(image->Data, c.file) << c.name;  // the whole file, unchanged
  }
  // A segment that runs past the end of the file.
  Bytes cut = Jpeg(0xC0, 8, 3, false);
  // SOI, then the frame segment's marker and its length 17 at bytes 4 and 5, which would end the
  // segment at byte 21; only 12 bytes remain.
  cut.resize(12);
  EXPECT_FALSE(FindOriginalJpeg(cut.data(), cut.size()));
}

void Chunk(Bytes& out, const char* type, const Bytes& body) {
  // A PNG chunk: the big-endian body length, which leaves out type and CRC, then the four-letter
  // type and the body.
  const uint32_t n = static_cast<uint32_t>(body.size());
  out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), {0, 0, 0, 0});  // the search does not read CRCs
}

// Rows of 7 pixels, each row's filter byte first.
Bytes Rows(int rows, int components, uint8_t filter = 0) {
  // Each row is one filter byte and 7 * components data bytes; 5 rows of RGB come to 5 * 22 = 110
  // bytes before deflate.
  Bytes raw;
  for (int y = 0; y < rows; ++y) {
    raw.push_back(filter);
    for (int x = 0; x < 7 * components; ++x) raw.push_back(uint8_t(x * 13 + y));
  }
  return raw;
}

Bytes Deflate(const Bytes& raw) {
  // compressBound gives the worst-case size; compress then lowers size to what it wrote, and the
  // buffer is trimmed to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A 7 x 5 PNG whose data stand in two IDAT chunks.
Bytes Png(uint8_t depth, uint8_t colour, uint8_t interlace, const Bytes& data,
          bool transparency = false) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // IHDR: width 7 and height 5 as big-endian 32-bit values, then the depth, the colour type,
  // compression and filter methods 0, and the interlace flag.
  Chunk(out, "IHDR", {0, 0, 0, 7, 0, 0, 0, 5, depth, colour, 0, 0, interlace});
  if (transparency) Chunk(out, "tRNS", {0, 1});
  const size_t half = data.size() / 2;
  // The data are split in half across two IDAT chunks with a tEXt chunk between them. The expected
  // Data is the two halves joined, so the search must gather IDATs past other chunks.
  Chunk(out, "IDAT", Bytes(data.begin(), data.begin() + static_cast<ptrdiff_t>(half)));
  Chunk(out, "tEXt", {'a', 0, 'b'});
  Chunk(out, "IDAT", Bytes(data.begin() + static_cast<ptrdiff_t>(half), data.end()));
  Chunk(out, "IEND", {});
  return out;
}

TEST(OriginalImage, PngKinds) {
  // The colour rows all use filter 4, a valid PNG filter, while the unknown filter case below uses
  // 5.
  const Bytes gray = Deflate(Rows(5, 1)), colour = Deflate(Rows(5, 3, 4));
  Bytes damaged = colour;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    Bytes file;
    int components;  // 0: not embeddable as it stands
  } cases[] = {
      {"gray", Png(8, 0, 0, gray), 1},
      {"colour", Png(8, 2, 0, colour), 3},
      {"colour with alpha", Png(8, 6, 0, Deflate(Rows(5, 4))), 0},
      {"gray with alpha", Png(8, 4, 0, Deflate(Rows(5, 2))), 0},
      {"palette", Png(8, 3, 0, gray), 0},
      {"16-bit", Png(16, 2, 0, Deflate(Rows(5, 6))), 0},
      {"1-bit gray", Png(1, 0, 0, gray), 0},
      {"interlaced", Png(8, 2, 1, colour), 0},
      {"transparent colour", Png(8, 2, 0, colour, true), 0},
      {"rows missing", Png(8, 2, 0, Deflate(Rows(4, 3))), 0},
      {"rows too many", Png(8, 2, 0, Deflate(Rows(6, 3))), 0},
      {"unknown filter", Png(8, 2, 0, Deflate(Rows(5, 3, 5))), 0},
      {"damaged data", Png(8, 2, 0, damaged), 0},
  };
  for (const Case& c : cases) {
    const std::optional<OriginalImage> image = FindOriginalPng(c.file.data(), c.file.size());
    // A components value of 0 marks a case the search must reject.
    ASSERT_EQ(image.has_value(), c.components != 0) << c.name;
    if (!image) continue;
    EXPECT_EQ(image->Components, c.components) << c.name;
    EXPECT_EQ(image->Width, 7);
    EXPECT_EQ(image->Height, 5);
    EXPECT_EQ(image->Data, c.components == 1 ? gray : colour) << c.name;  // the IDATs joined
  }
}

// A TIFF of `pages` equal pages, little- or big-endian, each one strip of 4
// data bytes unless strips says more.
Bytes Tiff(bool big, int pages, uint16_t compression, uint32_t options, uint16_t fillOrder = 1,
           uint16_t photometric = 0, uint32_t strips = 1) {
  Bytes out = big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  auto put16 = [&](uint16_t v) {
    if (big)
      out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
      out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto put32 = [&](uint32_t v) {
    if (big)
      out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else
      out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  put32(8);
  const uint16_t entries = 11;
  // Each directory holds a 2-byte count, 11 entries of 12 bytes and a 4-byte next offset: 2 + 132
  // + 4 = 138 bytes.
  const uint32_t ifdSize = 2 + entries * 12 + 4;
  for (int page = 0; page < pages; ++page) {
    // Each page is its directory followed at once by its 4 data bytes. Page 0 has its directory at
    // 8, its data at 146 and the next directory at 150.
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    const uint32_t data = ifd + ifdSize;
    put16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
      put16(tag);
      put16(type);
      put32(count);
      // A SHORT value fills the first two bytes of the 4-byte value field, padded with zero, in
      // the file's byte order.
      if (type == 3) {
        put16(static_cast<uint16_t>(value));
        put16(0);
      } else {
        put32(value);
      }
    };
    entry(256, 3, 1, 16 + page);  // width tells the pages apart
    entry(257, 3, 1, 2);
    entry(258, 3, 1, 1);
    entry(259, 3, 1, compression);
    entry(262, 3, 1, photometric);
    entry(266, 3, 1, fillOrder);
    entry(273, 4, strips, data);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 2);
    entry(279, 4, strips, 4);
    // The options go in the Group 3 options tag for compression 3 and in the Group 4 options tag
    // otherwise.
    entry(compression == 3 ? 292 : 293, 4, 1, options);
    // Points to the next page's directory, right after this page's data, or 0 on the last page.
    put32(page + 1 < pages ? data + 4 : 0);
    out.insert(out.end(), {uint8_t(0xA0 + page), 2, 3, 4});
  }
  return out;
}

TEST(OriginalImage, FaxPages) {
  struct Case {
    const char* name;
    Bytes file;
    int frame;
    bool found;
    // K as the search reports it: -1 for Group 4, 0 for one-dimensional Group 3 and 1 for
    // two-dimensional Group 3.
    int k;
    bool byteAlign;
    bool blackIs1;
  } cases[] = {
      {"Group 4", Tiff(false, 1, 4, 0), 0, true, -1, false, false},
      {"Group 4, big-endian, third page", Tiff(true, 3, 4, 0), 2, true, -1, false, false},
      {"Group 4, black is zero", Tiff(false, 1, 4, 0, 1, 1), 0, true, -1, false, true},
      {"Group 3 one-dimensional", Tiff(false, 1, 3, 0), 0, true, 0, false, false},
      {"Group 3 aligned one-dimensional", Tiff(false, 1, 3, 4), 0, true, 0, true, false},
      {"Group 3 two-dimensional", Tiff(false, 1, 3, 1), 0, true, 1, false, false},
      {"Group 3 aligned two-dimensional", Tiff(false, 1, 3, 5), 0, false, 0, false, false},
      {"uncompressed mode", Tiff(false, 1, 4, 2), 0, false, 0, false, false},
      {"reversed bit order", Tiff(false, 1, 4, 0, 2), 0, false, 0, false, false},
      {"two strips", Tiff(false, 1, 4, 0, 1, 0, 2), 0, false, 0, false, false},
      {"LZW", Tiff(false, 1, 5, 0), 0, false, 0, false, false},
      {"page past the last", Tiff(false, 2, 4, 0), 2, false, 0, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<OriginalImage> image =
        FindOriginalFax(c.file.data(), c.file.size(), c.frame);
    ASSERT_EQ(image.has_value(), c.found) << c.name;
    if (!image) continue;
    // Width 16 + frame shows that the requested page, not the first, was found.
    EXPECT_EQ(image->Width, 16 + c.frame) << c.name;
    EXPECT_EQ(image->Height, 2) << c.name;
    EXPECT_EQ(image->K, c.k) << c.name;
    EXPECT_EQ(image->EncodedByteAlign, c.byteAlign) << c.name;
    EXPECT_EQ(image->BlackIs1, c.blackIs1) << c.name;
    EXPECT_EQ(image->Data, (Bytes{uint8_t(0xA0 + c.frame), 2, 3, 4})) << c.name;
  }
}

// Pages asked for through a file source with a cursor, in turn, again and
// out of order, must be those the whole file in memory gives.
TEST(OriginalImage, FaxPagesThroughASourceMatchTheWholeFile) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<int> frames;
  };
  Bytes cut = Tiff(false, 5, 4, 0);
  cut.resize(cut.size() - 2);  // the last page's data stop short
  Bytes looped = Tiff(true, 3, 4, 0);
  // In this big-endian file, the last directory's next offset fills the four bytes before the
  // final 4 data bytes, so byte size - 5 is its low byte. Setting it to 8 points back at the first
  // directory.
  looped[looped.size() - 5] = 8;  // the last directory points back at the first
  const Case cases[] = {
      {"in turn", Tiff(false, 5, 4, 0), {0, 1, 2, 3, 4, 5}},
      {"big-endian, skipping", Tiff(true, 6, 4, 0), {1, 4, 5}},
      {"the same page twice, then back", Tiff(false, 4, 4, 0), {2, 2, 1, 3, 0}},
      {"cut short", cut, {3, 4}},
      {"not fax pages", Tiff(false, 3, 5, 0), {0, 1, 2}},
      {"directory loop", looped, {2, 3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir folder;
    const std::string path = folder.File("fax_pages.tif");
    test::WriteFileBytes(path, c.file);
    FileSource source(path);
    ASSERT_TRUE(source.Valid());
    // One cursor serves every frame of a case, so each result must hold whatever order the pages
    // are asked in.
    OriginalFaxCursor cursor;
    for (int frame : c.frames) {
      SCOPED_TRACE(frame);
      const auto expected = FindOriginalFax(c.file.data(), c.file.size(), frame);
      const auto actual = FindOriginalFax(source, frame, &cursor);
      // Failure must match too, including pages past the last and the page whose data are cut.
      ASSERT_EQ(actual.has_value(), expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(actual->Width, expected->Width);
      EXPECT_EQ(actual->K, expected->K);
      EXPECT_EQ(actual->Data, expected->Data);
    }
  }
}

}  // namespace
}  // namespace pictavo
