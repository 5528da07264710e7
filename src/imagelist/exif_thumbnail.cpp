/*
 * Pulls the embedded JPEG thumbnail out of a JPEG file's bytes. ExifThumbnail walks the segments
 * up to the image data and hands the TIFF block of the first APP1 segment tagged Exif to
 * TiffBlock. TiffBlock reads 16- and 32-bit values in the block's own byte order with a bounds
 * check on each read. FromTiffBlock follows IFD0's link to the next directory, takes the offset
 * and length tags there, and copies that range if it starts with a JPEG start marker. Any failed
 * read gives an empty vector.
 */
#include "imagelist/exif_thumbnail.h"

#include <cstring>

namespace pictavo {

namespace {

// Reads of the Exif block's TIFF structure in its own byte order; every
// read is checked against the block's end.
class TiffBlock {
 public:
  TiffBlock(const uint8_t* data, size_t size) : m_data(data), m_size(size) {
    m_valid =
        size >= 8 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    m_little = m_valid && data[0] == 'I';
  }
  bool Valid() const { return m_valid; }
  bool U16(size_t at, uint32_t& value) const {
    // Written as a subtraction so that a huge offset taken from the file cannot overflow the test.
    if (at > m_size || m_size - at < 2) return false;
    value = m_little ? m_data[at] | m_data[at + 1] << 8 : m_data[at] << 8 | m_data[at + 1];
    return true;
  }
  bool U32(size_t at, uint32_t& value) const {
    uint32_t a = 0, b = 0;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    value = m_little ? (a | b << 16) : (a << 16 | b);
    return true;
  }
  size_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_data; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  bool m_valid = false;
  bool m_little = false;
};

std::vector<uint8_t> FromTiffBlock(const TiffBlock& tiff) {
  uint32_t ifd0 = 0, count = 0, ifd1 = 0;
  if (!tiff.U32(4, ifd0) || !tiff.U16(ifd0, count)) return {};
  // IFD1's offset is stored right after IFD0's entries of 12 bytes each; e.g. IFD0 at 8 with 10
  // entries puts the link at 8 + 2 + 120 = 130. A link of zero means there is no second directory.
  if (!tiff.U32(size_t{ifd0} + 2 + size_t{count} * 12, ifd1) || ifd1 == 0) return {};
  if (!tiff.U16(ifd1, count)) return {};
  uint32_t offset = 0, length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{ifd1} + 2 + size_t{i} * 12;
    uint32_t tag = 0, value = 0;
    if (!tiff.U16(entry, tag) || !tiff.U32(entry + 8, value)) return {};
    if (tag == 0x0201) offset = value;
    if (tag == 0x0202) length = value;
  }
  // Requiring at least 4 bytes makes reading the two marker bytes below stay inside the block.
  if (length < 4 || offset > tiff.Size() || tiff.Size() - offset < length) return {};
  const uint8_t* start = tiff.Data() + offset;
  if (start[0] != 0xFF || start[1] != 0xD8) return {};
  return std::vector<uint8_t>(start, start + length);
}

}  // namespace

std::vector<uint8_t> ExifThumbnail(ByteView file) {
  const uint8_t* p = file.data;
  const size_t n = file.size;
  if (!p || n < 4 || p[0] != 0xFF || p[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= n && p[at] == 0xFF) {
    const uint8_t marker = p[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // image data: no Exif further on
    const size_t length = size_t{p[at + 2]} << 8 | p[at + 3];
    if (length < 2 || n - at - 2 < length) break;
    const uint8_t* body = p + at + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE1 && bodySize > 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
      const TiffBlock tiff(body + 6, bodySize - 6);
      if (tiff.Valid()) return FromTiffBlock(tiff);
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace pictavo
