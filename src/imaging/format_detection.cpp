/*
 * Identifies an image file's format from its bytes and then settles that answer with the extension
 * of the file name. SignatureTests runs a fixed sequence of signature checks, and the first that
 * holds wins, so an earlier test shadows any later one that would also match. DetectInSource then
 * asks, in table order, each reader that recognises content of its own. All reads go through an
 * OffsetReader built from the head bytes, the full size and the source. Reconcile lets a
 * camera-raw extension override a TIFF or codec-service answer, and in FrameCount mode lets the
 * extension stand in when no test held.
 */
#include "imaging/format_detection.h"

#include <sys/stat.h>

#include <cstring>

#include "imaging/byte_reading.h"
#include "imaging/byte_source.h"
#include "imaging/file_format_registry.h"
#include "imaging/format_table.h"

namespace pictavo {
namespace {

// The toolkit's own stream headers: a zero-terminated text of at most five
// characters at the start of the data.
bool StreamHeaderIs(const OffsetReader& in, const char* text) {
  const size_t length = std::strlen(text);
  if (!in.Matches(0, text, length)) return false;
  // The text must end there: a zero byte, or the end of the 5-byte field.
  uint32_t end = 1;
  // With "PCX" (length 3) the byte at offset 3 must be zero. A byte that cannot be read leaves end
  // at 1, so the test fails.
  return length == 5 || (in.U8(length, end) && end == 0);
}

// Holds only the tags the detection tests use. photometric starts at all ones, so a missing tag
// equals neither value that HasCameraRawMarks looks for.
struct TiffDirectory {
  bool hasWidth = false;
  bool hasHeight = false;
  uint64_t width = 0;
  uint64_t height = 0;
  uint32_t photometric = 0xFFFFFFFF;
  bool hasDngVersion = false;
  bool hasSubIfds = false;
  bool hasTiffEpStandard = false;
  int jpegXrTags = 0;
};

// Reads the first directory of a TIFF-style header. acceptAnyMagic admits
// the JPEG XR variant of the header.
bool ReadFirstTiffDirectory(OffsetReader& in, bool acceptAnyMagic, TiffDirectory& dir) {
  // The byte-order mark sets the byte order of in for every later read, which is why each caller
  // passes a copy of its own reader.
  if (in.Matches(0, "II", 2)) {
    in.SetBigEndian(false);
  } else if (in.Matches(0, "MM", 2)) {
    in.SetBigEndian(true);
  } else {
    return false;
  }
  uint32_t magic = 0;
  if (!in.U16(2, magic)) return false;
  // Magic 43 selects the BigTIFF layout, with 8-byte offsets, 8-byte entry counts and 20-byte
  // entries; otherwise offsets are 4 bytes and entries 12.
  const bool big = magic == 43;
  if (!acceptAnyMagic && magic != 42 && magic != 43) return false;

  uint64_t ifd = 0;
  uint64_t count = 0;
  uint64_t entrySize = 12;
  uint64_t first = 0;
  if (big) {
    uint32_t offsetSize = 0;
    // In that layout the offset size sits at 4 and must be 8, and the first directory's offset
    // sits at 8.
    if (!in.U16(4, offsetSize) || offsetSize != 8 || !in.U64(8, ifd)) return false;
    if (!in.U64(ifd, count)) return false;
    entrySize = 20;
    first = ifd + 8;
  } else {
    uint32_t offset32 = 0, count16 = 0;
    if (!in.U32(4, offset32)) return false;
    ifd = offset32;
    if (!in.U16(ifd, count16)) return false;
    count = count16;
    first = ifd + 2;
  }
  // Rejects an empty directory and any count that could not fit in the data. The count is checked
  // by division before it is multiplied, so count * entrySize cannot exceed the size. The whole
  // entry table must also be present.
  if (count == 0 || count > (in.Size() / entrySize) || !in.Has(first, count * entrySize)) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = first + i * entrySize;
    uint32_t tag = 0, type = 0;
    // These reads go unchecked because Has above covered the whole table. Types other than 3, 4
    // and (in BigTIFF) 16 leave value at 0.
    in.U16(entry, tag);
    in.U16(entry + 2, type);
    // The value field follows the 2-byte tag, the 2-byte type and the count, which takes 4 bytes
    // in classic TIFF and 8 in BigTIFF.
    const uint64_t valueAt = entry + (big ? 12 : 8);
    uint64_t value = 0;
    if (type == 3) {
      uint32_t v = 0;
      in.U16(valueAt, v);
      value = v;
    } else if (type == 4) {
      uint32_t v = 0;
      in.U32(valueAt, v);
      value = v;
    } else if (type == 16 && big) {
      in.U64(valueAt, value);
    }
    switch (tag) {
      case 256:
        dir.hasWidth = true;
        dir.width = value;
        break;
      case 257:
        dir.hasHeight = true;
        dir.height = value;
        break;
      case 262:
        dir.photometric = static_cast<uint32_t>(value);
        break;
      case 330:
        dir.hasSubIfds = true;
        break;
      case 37398:
        dir.hasTiffEpStandard = true;
        break;
      case 50706:
        dir.hasDngVersion = true;
        break;
      case 48256:
      case 48257:
      case 48129:
      case 48320:
      case 48321:
        // Each entry carrying one of these five tags adds one, and JpegXrTest needs the total to
        // be exactly 5.
        ++dir.jpegXrTags;
        break;
      default:
        break;
    }
  }
  return true;
}

bool HasCameraRawMarks(const TiffDirectory& dir) {
  if (dir.hasDngVersion) return true;
  if (dir.photometric == 32803 || dir.photometric == 34892) return true;
  // Otherwise, a directory that has both SubIFDs and the TIFF/EP tag, and whose width and height
  // are each under 200, counts as camera raw.
  return dir.hasSubIfds && dir.hasTiffEpStandard && dir.width < 200 && dir.height < 200;
}

bool HasCameraRawSignature(const OffsetReader& in) {
  const bool tiffOrder = in.Matches(0, "II", 2) || in.Matches(0, "MM", 2);
  // Fixed byte patterns at fixed offsets. Any one match marks the file as camera raw, whatever its
  // directory holds.
  if (tiffOrder && (in.Matches(2, "RO", 2) || in.Matches(2, "OR", 2) || in.Matches(2, "RS", 2))) {
    return true;
  }
  if (in.Matches(0, "FUJIFILM", 8) || in.Matches(1, "MRM", 3)) return true;
  if (tiffOrder && in.Matches(8, "CR", 2)) return true;
  return tiffOrder && in.Matches(6, "H", 1) && in.Matches(11, "CDR", 3);
}

// Test 9: a valid TIFF without camera-raw marks.
FormatId TiffTest(const OffsetReader& file) {
  // Files of 20 bytes or less are rejected before any parsing.
  if (file.Size() <= 20) return FormatId::None;
  OffsetReader in = file;
  TiffDirectory dir;
  if (!ReadFirstTiffDirectory(in, false, dir)) return FormatId::None;
  if (!dir.hasWidth || !dir.hasHeight || HasCameraRawMarks(dir)) return FormatId::None;
  // A valid TIFF without raw marks is still reported as CameraRaw when the signature bytes match.
  return HasCameraRawSignature(file) ? FormatId::CameraRaw : FormatId::Tiff;
}

bool JpegXrTest(const OffsetReader& file) {
  // Only little-endian headers qualify, and any magic is accepted, so the count of the five tags
  // alone decides.
  if (file.Size() <= 8 || !file.Matches(0, "II", 2)) return false;
  OffsetReader in = file;
  TiffDirectory dir;
  return ReadFirstTiffDirectory(in, true, dir) && dir.jpegXrTags == 5;
}

// Tests 12 and 13: the directory of an icon (type 1) or cursor (type 2).
bool IconDirectoryTest(const OffsetReader& in, uint32_t type) {
  uint32_t reserved = 0, kind = 0, count = 0;
  // Files of 22 bytes or less, too short for the 6-byte header and one 16-byte entry, are
  // rejected.
  if (in.Size() < 23 || !in.U16(0, reserved) || !in.U16(2, kind) || !in.U16(4, count)) return false;
  if (reserved != 0 || kind != type || count < 1) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = 6 + 16ull * i;
    uint32_t entryReserved = 0, dataSize = 0, dataOffset = 0;
    if (!in.U8(entry + 3, entryReserved) || !in.U32(entry + 8, dataSize) ||
        !in.U32(entry + 12, dataOffset)) {
      return false;
    }
    // Each entry's data must be non-empty and start after the entry itself. For entry 0, which
    // sits at offset 6, dataOffset must be at least 22.
    if (entryReserved != 0 || dataSize == 0 || dataOffset < entry + 16) return false;
  }
  return true;
}

bool TgaTest(const OffsetReader& in) {
  uint32_t mapType = 0, imageType = 0, width = 0, height = 0, depth = 0;
  // Needs the full 18-byte header, which also covers every field read below.
  if (!in.Has(0, 18)) return false;
  in.U8(1, mapType);
  in.U8(2, imageType);
  in.U16(12, width);
  in.U16(14, height);
  in.U8(16, depth);
  const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                      imageType == 10 || imageType == 11;
  const bool depthOk =
      depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  // A colour-map type above 1, or a zero width or height, rejects the file.
  return typeOk && mapType <= 1 && width != 0 && height != 0 && depthOk;
}

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool NetpbmTest(const OffsetReader& in) {
  uint64_t pos = 0;
  const uint64_t size = in.Size();
  // Every position read is below size, so the byte is there to read.
  const auto p = [&in](uint64_t at) {
    uint32_t value = 0;
    in.U8(at, value);
    return static_cast<uint8_t>(value);
  };
  // Comment lines before the magic; at most 501 header lines are read.
  int lines = 0;
  // Each leading comment line counts toward the limit, so 501 of them reject the file.
  while (pos < size && p(pos) == '#') {
    if (++lines > 500) return false;
    while (pos < size && p(pos) != '\n') ++pos;
    if (pos < size) ++pos;
  }
  // The magic is "P" followed by a digit from 1 to 6; "P7" fails here.
  if (pos + 2 > size || p(pos) != 'P' || p(pos + 1) < '1' || p(pos + 1) > '6') return false;
  pos += 2;
  auto skipSpaceAndComments = [&]() {
    while (pos < size) {
      if (IsSpace(p(pos))) {
        // Only newlines are counted. A comment is skipped up to its newline, and the next pass
        // counts that newline.
        if (p(pos) == '\n' && ++lines > 500) return false;
        ++pos;
      } else if (p(pos) == '#') {
        while (pos < size && p(pos) != '\n') ++pos;
      } else {
        return true;
      }
    }
    // Data that ends in whitespace or a comment leaves no number to read, so the test fails.
    return false;
  };
  auto positiveNumber = [&]() {
    if (pos >= size || p(pos) < '0' || p(pos) > '9') return false;
    uint64_t value = 0;
    while (pos < size && p(pos) >= '0' && p(pos) <= '9') {
      value = value * 10 + (p(pos) - '0');
      // Stops once the value passes 32 bits, so no run of digits, however long, can overflow
      // value.
      if (value > 0xFFFFFFFFull) return false;
      ++pos;
    }
    // A width or height of zero, such as "0" or "00", fails.
    return value > 0;
  };
  // The magic must stand alone: whitespace (or a comment) follows it.
  if (pos >= size || !(IsSpace(p(pos)) || p(pos) == '#')) return false;
  if (!skipSpaceAndComments() || !positiveNumber()) return false;
  if (pos >= size || !(IsSpace(p(pos)) || p(pos) == '#')) return false;
  // Only the magic, width and height are checked; the maximum value and the pixels are never read.
  return skipSpaceAndComments() && positiveNumber();
}

bool DcxTest(const OffsetReader& in) {
  uint32_t magic = 0;
  if (!in.U32(0, magic) || magic != 987654321u) return false;
  // Up to 1023 page offsets follow, ended by a zero.
  for (uint64_t i = 0; i < 1024; ++i) {
    uint32_t offset = 0;
    if (!in.U32(4 + 4 * i, offset)) return false;
    if (offset == 0) return true;
    // Each page offset must lie inside the file. If all 1024 slots read are nonzero and inside the
    // file, the test still holds.
    if (offset >= in.Size()) return false;
  }
  return true;
}

bool WmfTest(const OffsetReader& in) {
  static const uint8_t kPlaceable[] = {0xD7, 0xCD, 0xC6, 0x9A};
  // With the 4-byte placeable marker, the standard header is looked for 22 bytes further on;
  // without it, at offset 0.
  const uint64_t header = in.Matches(0, kPlaceable, 4) ? 22 : 0;
  uint32_t type = 0, headerSize = 0, parameters = 0;
  if (!in.U16(header, type) || !in.U16(header + 2, headerSize) ||
      !in.U16(header + 16, parameters)) {
    return false;
  }
  return type == 1 && headerSize == 9 && parameters == 0;
}

bool EmfTest(const OffsetReader& in) {
  uint32_t type = 0;
  return in.U32(0, type) && type == 1 && in.Matches(40, " EMF", 4);
}

bool PsdTest(const OffsetReader& file) {
  OffsetReader in = file;
  // Sets big-endian on a copy, so the caller's reader keeps its own byte order.
  in.SetBigEndian(true);
  uint32_t version = 0, channels = 0, depth = 0, mode = 0;
  if (!in.Matches(0, "8BPS", 4) || !in.U16(4, version) || !in.U16(12, channels) ||
      !in.U16(22, depth) || !in.U16(24, mode)) {
    return false;
  }
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 &&
         depth <= 16 && mode < 10;
}

bool JpegProbe(const OffsetReader& in) {
  static const uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
  // Tries the first 150 starting offsets, so a JPEG start behind a short prefix is still found.
  for (uint64_t i = 0; i < 150; ++i) {
    if (in.Matches(i, kStart, 3)) return true;
  }
  return false;
}

// The fixed tests, in their order; the readers' own tests follow them.
FormatId SignatureTests(const OffsetReader& in) {
  const uint64_t size = in.Size();
  if (size == 0) return FormatId::None;
  // Most tests check a minimum size first, so short files skip them. Order decides, too: data
  // starting with "BM" is Bmp before any later test is tried.
  if (size > 12 && StreamHeaderIs(in, "JFIF")) return FormatId::Jpeg;
  if (size > 13 && in.Matches(0, "GIF", 3)) return FormatId::Gif;
  if (size > 12 && StreamHeaderIs(in, "PCX2")) return FormatId::Pcx;
  if (size > 4 && StreamHeaderIs(in, "PCX")) return FormatId::Pcx;
  if (size > 14 && in.Matches(0, "BM", 2)) return FormatId::Bmp;
  uint32_t first = 0, second = 0;
  // A first byte of 0x0A and a second byte of 0 to 5, in a file over 128 bytes, is taken as PCX
  // ahead of every test below.
  if (size > 128 && in.U8(0, first) && in.U8(1, second) && first == 0x0A && second <= 5)
    return FormatId::Pcx;
  if (size > 12 && StreamHeaderIs(in, "TIFF")) return FormatId::Tiff;
  // JPEG XR is tried before TiffTest, which admits only magic 42 or 43.
  if (JpegXrTest(in)) return FormatId::JpegXr;
  if (const FormatId tiff = TiffTest(in); tiff != FormatId::None) return tiff;
  static const uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G'};
  if (size > 8 && in.Matches(0, kPngMagic, 4)) return FormatId::Png;
  // The DICOM marker is looked for at offset 128; the bytes before it are not checked.
  if (in.Matches(128, "DICM", 4)) return FormatId::Dicom;
  if (IconDirectoryTest(in, 1)) return FormatId::Icon;
  if (IconDirectoryTest(in, 2)) return FormatId::Cursor;
  if (TgaTest(in)) return FormatId::Tga;
  if (NetpbmTest(in)) return FormatId::Pnm;
  static const uint8_t kJp2Box[] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (in.Matches(0, kJp2Box, sizeof kJp2Box)) return FormatId::Jp2;
  static const uint8_t kJ2kMagic[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (in.Matches(0, kJ2kMagic, 4)) return FormatId::J2k;
  if (in.Matches(0, "RIFF", 4) && in.Matches(8, "AVI ", 4)) return FormatId::Avi;
  if (DcxTest(in)) return FormatId::Dcx;
  if (WmfTest(in)) return FormatId::Wmf;
  if (EmfTest(in)) return FormatId::Emf;
  if (PsdTest(in)) return FormatId::Psd;
  // The loose JPEG scan runs last and is skipped when camera-raw signature bytes are present, so a
  // raw file with a JPEG start among its first bytes is not called JPEG.
  if (!HasCameraRawSignature(in) && JpegProbe(in)) return FormatId::Jpeg;
  return FormatId::None;
}

// Head bytes that every fixed test but a far TIFF directory finds inside.
constexpr size_t kHeadBytes = 16 * 1024;

int DetectInSource(ByteView head, ByteSource& source) {
  // The reader holds head as its buffer but takes source.Size() as the length, so tests can reach
  // bytes past the head through source.
  const OffsetReader in(head, source.Size(), &source);
  if (const FormatId fixed = SignatureTests(in); fixed != FormatId::None) return TypeCodeOf(fixed);
  // Tests 28 and 29: the readers that recognise content of their own, in
  // table order (camera raw, then the codec-service formats), when built in.
  for (const FormatDescriptor& row : FormatTable()) {
    // Skips rows that lack their own recognition or a factory. A factory may return null, and each
    // reader is built fresh for its one call.
    if (!row.ReaderRecognizes || !row.MakeReader) continue;
    const auto reader = row.MakeReader();
    if (reader && reader->Recognizes(source)) return TypeCodeOf(row.Id);
  }
  return 0;
}

// Example: a .CR2 file whose content passes TiffTest gives Tiff, and the camera-raw extension
// turns that into CameraRaw in every mode; an OtherCodec answer is overridden only outside Content
// mode.
int Reconcile(int content, const std::string& extension, DetectMode mode) {
  const FileFormatInfo* entry = FormatFromExtension(extension);
  if (entry && entry->TypeCode == TypeCodeOf(FormatId::CameraRaw)) {
    if (content == TypeCodeOf(FormatId::Tiff)) return entry->TypeCode;
    if (content == TypeCodeOf(FormatId::OtherCodec) && mode != DetectMode::Content)
      return entry->TypeCode;
  }
  // Only FrameCount lets the extension replace an unrecognised content; in Content and Reconciled
  // modes the answer stays 0.
  if (mode == DetectMode::FrameCount && content == 0 && entry) return entry->TypeCode;
  return content;
}

}  // namespace

bool HasCameraRawSignature(ByteView file) { return HasCameraRawSignature(OffsetReader(file)); }

int DetectContent(ByteView file) {
  // The whole buffer serves as both head and source.
  MemorySource source(file);
  return DetectInSource(file, source);
}

int DetectContent(ByteSource& source) {
  // Only the first kHeadBytes are copied; tests that ask for farther ranges read them from source.
  const std::vector<uint8_t> head = ReadRange(source, 0, kHeadBytes);
  return DetectInSource({head.data(), head.size()}, source);
}

int DetectFormatBytes(ByteView file, const std::string& extension, DetectMode mode) {
  return Reconcile(DetectContent(file), extension, mode);
}

int DetectFormatSource(ByteSource& source, const std::string& extension, DetectMode mode) {
  return Reconcile(DetectContent(source), extension, mode);
}

int DetectFormat(const std::string& fileName, DetectMode mode) {
  struct stat info {};
  // A missing path or a folder returns 0 before any file is opened.
  if (stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
  FileSource source(fileName);
  if (!source.Valid()) return 0;
  return DetectFormatSource(source, FileExtension(fileName), mode);
}

}  // namespace pictavo
