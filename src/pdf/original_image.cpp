/*
 * Finds JPEG, TIFF fax and PNG data that a PDF can carry undecoded. Each finder walks its format's
 * structure (JPEG segments, TIFF directories, PNG chunks), refuses anything outside the subset it
 * accepts, and fills an OriginalImage with the size, the decode parameters and the compressed
 * bytes. FindOriginalImage picks the finder by the first bytes, and only the TIFF path accepts a
 * frame other than 0. Only the PNG path inflates data, through RowsComplete; the fax path reads
 * through a ByteSource and can resume from an OriginalFaxCursor.
 */
#include "pdf/original_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pictavo {

namespace {

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// Reads a TIFF's numbers in the file's own byte order.
class TiffBytes {
 public:
  // The class holds no size, so each caller first checks that the bytes it reads lie inside the
  // buffer it passed.
  TiffBytes(const uint8_t* data, bool little) : m_data(data), m_little(little) {}
  uint16_t U16(size_t at) const {
    return m_little ? static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8) : Big16(m_data + at);
  }
  uint32_t U32(size_t at) const {
    return m_little ? uint32_t(m_data[at]) | uint32_t(m_data[at + 1]) << 8 |
                          uint32_t(m_data[at + 2]) << 16 | uint32_t(m_data[at + 3]) << 24
                    : Big32(m_data + at);
  }

 private:
  const uint8_t* m_data;
  bool m_little;
};

// Whether the PNG data inflate to exactly the rows the header announces,
// each with a filter a PDF reader knows; damaged data are left to the
// decoder, which says what is wrong.
bool RowsComplete(const OriginalImage& image) {
  // Each row carries a leading filter byte. A 3-pixel RGB image 2 rows high has rows of 3 * 3 + 1
  // = 10 bytes and should inflate to 20 in all.
  const uint64_t rowBytes = uint64_t(image.Width) * uint64_t(image.Components) + 1;
  const uint64_t expected = rowBytes * uint64_t(image.Height);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(image.Data.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(image.Data.size(), UINT32_MAX));
  size_t fed = z.avail_in;
  std::vector<uint8_t> buffer(64 * 1024);
  uint64_t produced = 0;
  int status = Z_OK;
  bool filtersKnown = true;
  while (status == Z_OK && filtersKnown) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&z, Z_NO_FLUSH);
    const size_t count = buffer.size() - z.avail_out;
    // The byte at every multiple of rowBytes in the whole output is a row's filter type, found
    // across buffer boundaries through produced + i. Only types 0 to 4 are accepted.
    for (size_t i = 0; i < count; ++i)
      if ((produced + i) % rowBytes == 0 && buffer[i] > 4) filtersKnown = false;
    produced += count;
    // Inflating stops once the output outgrows the header, so oversized data are not inflated to
    // their end; the final comparison then fails.
    if (produced > expected) break;
    if (z.avail_in == 0 && fed < image.Data.size()) {
      const size_t more = std::min<size_t>(image.Data.size() - fed, UINT32_MAX);
      z.next_in = const_cast<Bytef*>(image.Data.data() + fed);
      z.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    // When there is output, Z_BUF_ERROR only means this call could go no further, so the loop goes
    // on. When there is none, the loop ends and the result is false.
    if (status == Z_BUF_ERROR && count > 0) status = Z_OK;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END && filtersKnown && produced == expected;
}

}  // namespace

std::optional<OriginalImage> FindOriginalJpeg(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  OriginalImage image;
  image.Type = OriginalImage::Kind::Jpeg;
  bool adobe = false;
  bool frame = false;
  size_t at = 2;
  // Walks the segments before the first scan. Each is 0xFF, a marker byte, then a big-endian
  // length that counts its own two bytes, so the next segment starts 2 + length further on.
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return std::nullopt;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers carry no length and take two bytes.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = Big16(data + at + 2);
    if (length < 2 || at + 2 + length > size) return std::nullopt;
    const uint8_t* segment = data + at + 4;
    if (marker == 0xDA) {
      // A file cut short is left to the decoder, which says so. In the
      // scans 0xFF is followed by 0 or a restart marker, never by EOI.
      if (!frame) return std::nullopt;
      bool ends = false;
      // Searches backwards from the file's last byte for 0xFF 0xD9 between the scan marker and the
      // end. Bytes after that pair are still kept in the copied data.
      for (size_t end = size - 1; end > at + 1 && !ends; --end)
        ends = data[end - 1] == 0xFF && data[end] == 0xD9;
      if (!ends) return std::nullopt;
      // Only a 4-component file that had an Adobe segment is flagged as inverted.
      image.InvertedCmyk = adobe && image.Components == 4;
      image.Data.assign(data, data + size);
      return image;
    }
    if (marker == 0xEE && length >= 14 && std::memcmp(segment, "Adobe", 5) == 0) adobe = true;
    // A frame header's length of at least 8 gives the 6 bytes read below (precision, height,
    // width, components). A second frame header is refused.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Baseline, extended sequential and progressive Huffman only.
      if ((marker != 0xC0 && marker != 0xC1 && marker != 0xC2) || frame || length < 8)
        return std::nullopt;
      if (segment[0] != 8) return std::nullopt;
      image.Height = Big16(segment + 1);
      image.Width = Big16(segment + 3);
      image.Components = segment[5];
      if (image.Width == 0 || image.Height == 0) return std::nullopt;  // height in DNL
      if (image.Components != 1 && image.Components != 3 && image.Components != 4)
        return std::nullopt;
      frame = true;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<OriginalImage> FindOriginalFax(ByteSource& source, int frame,
                                             OriginalFaxCursor* cursor) {
  const uint64_t size = source.Size();
  uint8_t head[8];
  if (frame < 0 || size < 8 || source.ReadAt(0, head, 8) != 8) return std::nullopt;
  if (!StartsWith(head, 8, "II*\0", 4) && !StartsWith(head, 8, "MM\0*", 4)) return std::nullopt;
  const bool little = head[0] == 'I';
  uint32_t ifd = TiffBytes(head, little).U32(4);
  int page = 0;
  // The pages of a file are asked for in turn: walk on from the last one.
  if (cursor && cursor->Frame >= 0 && cursor->Frame <= frame) {
    page = cursor->Frame;
    ifd = cursor->Directory;
  }
  // A directory: its entry count, the entries and the next one's offset,
  // as much of it as the file holds.
  std::vector<uint8_t> directory;
  uint32_t entries = 0;
  // Offset 0 ends the chain. The read is cut at the file's end, so the directory may come back
  // short; the caller checks the size it needs.
  auto readDirectory = [&](uint32_t at) -> bool {
    uint8_t count[2];
    if (at == 0 || uint64_t(at) + 2 > size || source.ReadAt(at, count, 2) != 2) return false;
    entries = TiffBytes(count, little).U16(0);
    const uint64_t wanted = 2 + uint64_t(entries) * 12 + 4;
    directory.resize(static_cast<size_t>(std::min<uint64_t>(wanted, size - at)));
    directory.resize(source.ReadAt(at, directory.data(), directory.size()));
    return directory.size() >= 2;
  };
  for (; page < frame; ++page) {
    if (!readDirectory(ifd) || directory.size() < 2 + uint64_t(entries) * 12 + 4)
      return std::nullopt;
    ifd = TiffBytes(directory.data(), little).U32(2 + entries * 12);
  }
  if (!readDirectory(ifd)) return std::nullopt;
  // The cursor moves before the page's own checks, so a page that is refused is not walked to
  // again.
  if (cursor) *cursor = {frame, ifd};
  if (directory.size() < 2 + uint64_t(entries) * 12) return std::nullopt;
  const TiffBytes tiff(directory.data(), little);

  // Defaults stand in for absent tags. Compression 1 is refused below, so a page without that tag
  // is rejected.
  uint32_t width = 0, height = 0, bits = 1, compression = 1, photometric = 0, fillOrder = 1;
  uint32_t samples = 1, offset = 0, byteCount = 0, rowsPerStrip = 0xFFFFFFFF;
  uint32_t offsets = 0, counts = 0, t4 = 0, t6 = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = 2 + i * 12;
    const uint16_t tag = tiff.U16(entry);
    const uint16_t type = tiff.U16(entry + 2);
    const uint32_t count = tiff.U32(entry + 4);
    // The value comes from the entry's last four bytes, or the first two of them for SHORT. For
    // bits and the strip tags, a count other than 1 is refused below.
    if (type != 3 && type != 4) continue;  // every tag read here is SHORT or LONG
    const uint32_t value = type == 3 ? tiff.U16(entry + 8) : tiff.U32(entry + 8);
    switch (tag) {
      case 256:
        width = value;
        break;
      case 257:
        height = value;
        break;
      case 258:
        bits = count == 1 ? value : 0;
        break;
      case 259:
        compression = value;
        break;
      case 262:
        photometric = value;
        break;
      case 266:
        fillOrder = value;
        break;
      case 273:
        offset = value;
        offsets = count;
        break;
      case 277:
        samples = value;
        break;
      case 278:
        rowsPerStrip = value;
        break;
      case 279:
        byteCount = value;
        counts = count;
        break;
      case 292:
        t4 = value;
        break;
      case 293:
        t6 = value;
        break;
      default:
        break;
    }
  }
  if (compression != 3 && compression != 4) return std::nullopt;
  const uint32_t options = compression == 3 ? t4 : t6;
  if (bits != 1 || samples != 1 || fillOrder != 1 || photometric > 1) return std::nullopt;
  if (offsets != 1 || counts != 1 || rowsPerStrip < height) return std::nullopt;
  // offset is checked against size first so that size - offset cannot wrap.
  if (width == 0 || height == 0 || width > uint32_t(std::numeric_limits<int>::max()) ||
      height > uint32_t(std::numeric_limits<int>::max()) || byteCount == 0 || offset > size ||
      byteCount > size - offset)
    return std::nullopt;

  OriginalImage image;
  image.Type = OriginalImage::Kind::Fax;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  image.BitsPerComponent = 1;
  // Runs called white decode to 0 in TIFF; 0 is white only when so stated.
  image.BlackIs1 = photometric == 1;
  if (compression == 4) {
    if (options & 2) return std::nullopt;  // uncompressed mode
    image.K = -1;
  } else {
    // In the T4 options, bit 0 marks two-dimensional coding and bit 2 marks fill bits. K values of
    // 1 and 0 pick the matching PDF coding.
    const bool twoDimensional = options & 1;
    const bool fillBits = options & 4;
    if (options & 2) return std::nullopt;
    // Fill bits align each line's EOL in TIFF but the line itself in PDF;
    // the two agree only for one-dimensional coding.
    if (twoDimensional && fillBits) return std::nullopt;
    image.K = twoDimensional ? 1 : 0;
    image.EncodedByteAlign = fillBits;
  }
  image.Data.resize(byteCount);
  if (source.ReadAt(offset, image.Data.data(), byteCount) != byteCount) return std::nullopt;
  return image;
}

std::optional<OriginalImage> FindOriginalFax(const uint8_t* data, size_t size, int frame) {
  MemorySource source({data, size});
  return FindOriginalFax(source, frame, nullptr);
}

std::optional<OriginalImage> FindOriginalPng(const uint8_t* data, size_t size) {
  if (!StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
  OriginalImage image;
  image.Type = OriginalImage::Kind::Png;
  bool header = false;
  size_t at = 8;
  // A chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, hence 12 bytes beyond
  // the body. The CRC is not checked.
  while (at + 12 <= size) {
    const uint32_t length = Big32(data + at);
    // Compared by subtraction, which cannot wrap since at + 12 <= size, rather than by adding
    // length to at.
    if (length > size - at - 12) return std::nullopt;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // IHDR must come first, since any other chunk before it is refused below, and only once,
      // with exactly 13 bytes.
      if (length != 13 || header) return std::nullopt;
      const uint32_t width = Big32(body), height = Big32(body + 4);
      const uint8_t depth = body[8], colour = body[9], interlace = body[12];
      if (depth != 8 || interlace != 0 || (colour != 0 && colour != 2)) return std::nullopt;
      if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
      image.Width = static_cast<int>(width);
      image.Height = static_cast<int>(height);
      image.Components = colour == 2 ? 3 : 1;
      header = true;
    } else if (!header) {
      return std::nullopt;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      return std::nullopt;  // a transparent colour needs a mask
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      image.Data.insert(image.Data.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      // Bytes after IEND are not looked at, and data without an IEND are read to their end.
      break;
    }
    at += 12 + length;
  }
  if (!header || image.Data.empty() || !RowsComplete(image)) return std::nullopt;
  return image;
}

std::optional<OriginalImage> FindOriginalImage(const uint8_t* data, size_t size, int frame) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
    return frame == 0 ? FindOriginalJpeg(data, size) : std::nullopt;
  if (size >= 2 && (data[0] == 'I' || data[0] == 'M')) return FindOriginalFax(data, size, frame);
  if (size >= 1 && data[0] == 0x89) return frame == 0 ? FindOriginalPng(data, size) : std::nullopt;
  return std::nullopt;
}

}  // namespace pictavo
