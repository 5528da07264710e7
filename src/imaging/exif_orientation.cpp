/*
 * Finds the Exif orientation, 1..8, stored in a JPEG, TIFF or WebP file, and answers 1 when it is
 * absent, out of range or unreadable. JPEG and WebP files are walked segment by segment or chunk
 * by chunk through a ByteSource until the Exif block is found. Its optional six-byte header is
 * then stripped and the rest parsed as TIFF. A TIFF file is parsed in place through an
 * OffsetReader that holds the first 64 KiB and fetches further blocks on demand.
 */
#include "imaging/exif_orientation.h"

#include <cstring>
#include <exception>
#include <vector>

#include "imaging/byte_reading.h"
#include "imaging/byte_source.h"
#include "imaging/format_detection.h"
#include "imaging/format_table.h"

namespace pictavo {

namespace {

constexpr uint32_t kOrientationTag = 274;
constexpr uint32_t kShortType = 3;
// Bounds the walks through damaged or looping files.
constexpr int kMaxDirectories = 4096;
constexpr int kMaxJpegSegments = 256;
constexpr size_t kMaxWebpExif = 1 << 20;

// Reads the byte order and checks magic 42. It then follows the next-directory links `directory`
// times and scans that directory's 12-byte entries for tag 274 of type SHORT. Example: for a
// directory at 8 with 10 entries, the next link is read at 8 + 2 + 120 = 130.
int OrientationIn(OffsetReader& in, int directory) {
  if (in.Matches(0, "II", 2)) {
    in.SetBigEndian(false);
  } else if (in.Matches(0, "MM", 2)) {
    in.SetBigEndian(true);
  } else {
    return 1;
  }
  uint32_t magic = 0, ifd = 0;
  if (!in.U16(2, magic) || magic != 42 || !in.U32(4, ifd)) return 1;
  if (directory < 0 || directory >= kMaxDirectories) return 1;
  for (int i = 0; i < directory; ++i) {
    uint32_t count = 0, next = 0;
    if (ifd == 0 || !in.U16(ifd, count) || !in.U32(ifd + 2 + 12ull * count, next)) return 1;
    ifd = next;
  }
  uint32_t count = 0;
  if (ifd == 0 || !in.U16(ifd, count)) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = ifd + 2 + 12ull * i;
    uint32_t tag = 0, type = 0, value = 0;
    if (!in.U16(entry, tag) || !in.U16(entry + 2, type)) return 1;
    if (tag != kOrientationTag) continue;
    // A SHORT value sits in the first two bytes of the entry's value field, at offset 8.
    if (type != kShortType || !in.U16(entry + 8, value)) return 1;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int ExifPayloadOrientation(const std::vector<uint8_t>& payload) {
  // Some writers keep the JPEG's "Exif\0\0" prefix inside WebP's chunk too.
  size_t skip = payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
  return TiffOrientation({payload.data() + skip, payload.size() - skip}, 0);
}

int JpegOrientation(ByteSource& source) {
  // Offset 2 skips the start marker. Each segment is FF, a marker byte and a big-endian length
  // that counts itself but not the marker, so the payload starts at at + 4 and the next segment at
  // at + 2 + length.
  uint64_t at = 2;
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    const std::vector<uint8_t> head = ReadRange(source, at, 4);
    if (head.size() < 4 || head[0] != 0xFF) return 1;
    const uint8_t marker = head[1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the scan starts: no more headers
    const size_t length = static_cast<size_t>(head[2]) << 8 | head[3];
    if (length < 2) return 1;
    // A length of at least 8 leaves room for the six-byte prefix compared below.
    if (marker == 0xE1 && length >= 8) {
      const std::vector<uint8_t> payload = ReadRange(source, at + 4, length - 2);
      if (payload.size() == length - 2 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
        return ExifPayloadOrientation(payload);
    }
    at += 2 + length;
  }
  return 1;
}

int WebpOrientation(ByteSource& source) {
  const std::vector<uint8_t> head = ReadRange(source, 0, 12);
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
      std::memcmp(head.data() + 8, "WEBP", 4) != 0)
    return 1;
  uint64_t at = 12;
  const uint64_t size = source.Size();
  // Each chunk is a four-byte id and a little-endian length, padded to an even size: a 5-byte
  // chunk at 12 moves at to 12 + 8 + 5 + 1 = 26.
  while (at + 8 <= size) {
    const std::vector<uint8_t> chunk = ReadRange(source, at, 8);
    if (chunk.size() < 8) return 1;
    const uint64_t length =
        chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint64_t>(chunk[7]) << 24;
    if (std::memcmp(chunk.data(), "EXIF", 4) == 0) {
      // The cap keeps a damaged length from causing a huge read.
      if (length > kMaxWebpExif) return 1;
      const std::vector<uint8_t> payload = ReadRange(source, at + 8, length);
      return payload.size() == length ? ExifPayloadOrientation(payload) : 1;
    }
    at += 8 + length + (length & 1);
  }
  return 1;
}

}  // namespace

int TiffOrientation(ByteView tiff, int directory) {
  OffsetReader in(tiff);
  return OrientationIn(in, directory);
}

int StoredOrientation(const std::string& path, int frame) {
  try {
    const int format = DetectFormat(path, DetectMode::Reconciled);
    if (format != TypeCodeOf(FormatId::Jpeg) && format != TypeCodeOf(FormatId::Tiff) &&
        format != TypeCodeOf(FormatId::Webp))
      return 1;
    FileSource source(path);
    if (!source.Valid()) return 1;
    if (format == TypeCodeOf(FormatId::Jpeg)) return JpegOrientation(source);
    if (format == TypeCodeOf(FormatId::Webp)) return WebpOrientation(source);
    // A TIFF keeps its first 64 KiB in memory and reads directories beyond that block by block.
    // frame selects which directory in the chain is read.
    const std::vector<uint8_t> head = ReadRange(source, 0, 64 * 1024);
    OffsetReader in({head.data(), head.size()}, source.Size(), &source);
    return OrientationIn(in, frame);
  } catch (const std::exception&) {
    // Orientation is a nicety: an odd file is shown as stored.
    return 1;
  }
}

}  // namespace pictavo
