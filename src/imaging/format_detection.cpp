#include "imaging/format_detection.h"

#include <sys/stat.h>

#include <cstring>

#include "imaging/byte_reading.h"
#include "imaging/file_format_registry.h"
#include "imaging/image_reader.h"
#include "imaging/file_content.h"

namespace pictavo {
namespace {

using namespace format_code;

// The toolkit's own stream headers: a zero-terminated text of at most five
// characters at the start of the data.
bool StreamHeaderIs(const ByteReader& in, const char* text) {
  const size_t length = std::strlen(text);
  if (!in.Has(0, length)) return false;
  if (std::memcmp(in.Data(), text, length) != 0) return false;
  // The text must end there: a zero byte, or the end of the 5-byte field.
  return length == 5 || (in.Has(length, 1) && in.Data()[length] == 0);
}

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
bool ReadFirstTiffDirectory(ByteView file, bool acceptAnyMagic, TiffDirectory& dir) {
  ByteReader in(file);
  if (in.Matches(0, "II", 2)) {
    in.SetBigEndian(false);
  } else if (in.Matches(0, "MM", 2)) {
    in.SetBigEndian(true);
  } else {
    return false;
  }
  uint32_t magic = 0;
  if (!in.U16(2, magic)) return false;
  const bool big = magic == 43;
  if (!acceptAnyMagic && magic != 42 && magic != 43) return false;

  uint64_t ifd = 0;
  uint64_t count = 0;
  uint64_t entrySize = 12;
  uint64_t first = 0;
  if (big) {
    uint32_t offsetSize = 0;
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
  if (count == 0 || count > (in.Size() / entrySize) || !in.Has(first, count * entrySize)) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = first + i * entrySize;
    uint32_t tag = 0, type = 0;
    in.U16(entry, tag);
    in.U16(entry + 2, type);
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
  return dir.hasSubIfds && dir.hasTiffEpStandard && dir.width < 200 && dir.height < 200;
}

// Test 9: a valid TIFF without camera-raw marks.
int TiffTest(ByteView file) {
  if (file.size <= 20) return 0;
  TiffDirectory dir;
  if (!ReadFirstTiffDirectory(file, false, dir)) return 0;
  if (!dir.hasWidth || !dir.hasHeight || HasCameraRawMarks(dir)) return 0;
  return HasCameraRawSignature(file) ? kCameraRaw : kTiff;
}

bool JpegXrTest(ByteView file) {
  if (file.size <= 8 || std::memcmp(file.data, "II", 2) != 0) return false;
  TiffDirectory dir;
  return ReadFirstTiffDirectory(file, true, dir) && dir.jpegXrTags == 5;
}

// Tests 12 and 13: the directory of an icon (type 1) or cursor (type 2).
bool IconDirectoryTest(ByteView file, uint32_t type) {
  ByteReader in(file);
  uint32_t reserved = 0, kind = 0, count = 0;
  if (file.size < 23 || !in.U16(0, reserved) || !in.U16(2, kind) || !in.U16(4, count)) return false;
  if (reserved != 0 || kind != type || count < 1) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = 6 + 16ull * i;
    uint32_t entryReserved = 0, dataSize = 0, dataOffset = 0;
    if (!in.U8(entry + 3, entryReserved) || !in.U32(entry + 8, dataSize) ||
        !in.U32(entry + 12, dataOffset)) {
      return false;
    }
    if (entryReserved != 0 || dataSize == 0 || dataOffset < entry + 16) return false;
  }
  return true;
}

bool TgaTest(ByteView file) {
  ByteReader in(file);
  uint32_t mapType = 0, imageType = 0, width = 0, height = 0, depth = 0;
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
  return typeOk && mapType <= 1 && width != 0 && height != 0 && depthOk;
}

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool NetpbmTest(ByteView file) {
  size_t pos = 0;
  const size_t size = file.size;
  const uint8_t* p = file.data;
  // Comment lines before the magic; at most 501 header lines are read.
  int lines = 0;
  while (pos < size && p[pos] == '#') {
    if (++lines > 500) return false;
    while (pos < size && p[pos] != '\n') ++pos;
    if (pos < size) ++pos;
  }
  if (pos + 2 > size || p[pos] != 'P' || p[pos + 1] < '1' || p[pos + 1] > '6') return false;
  pos += 2;
  auto skipSpaceAndComments = [&]() {
    while (pos < size) {
      if (IsSpace(p[pos])) {
        if (p[pos] == '\n' && ++lines > 500) return false;
        ++pos;
      } else if (p[pos] == '#') {
        while (pos < size && p[pos] != '\n') ++pos;
      } else {
        return true;
      }
    }
    return false;
  };
  auto positiveNumber = [&]() {
    if (pos >= size || p[pos] < '0' || p[pos] > '9') return false;
    uint64_t value = 0;
    while (pos < size && p[pos] >= '0' && p[pos] <= '9') {
      value = value * 10 + (p[pos] - '0');
      if (value > 0xFFFFFFFFull) return false;
      ++pos;
    }
    return value > 0;
  };
  // The magic must stand alone: whitespace (or a comment) follows it.
  if (pos >= size || !(IsSpace(p[pos]) || p[pos] == '#')) return false;
  if (!skipSpaceAndComments() || !positiveNumber()) return false;
  if (pos >= size || !(IsSpace(p[pos]) || p[pos] == '#')) return false;
  return skipSpaceAndComments() && positiveNumber();
}

bool DcxTest(ByteView file) {
  ByteReader in(file);
  uint32_t magic = 0;
  if (!in.U32(0, magic) || magic != 987654321u) return false;
  // Up to 1023 page offsets follow, ended by a zero.
  for (uint64_t i = 0; i < 1024; ++i) {
    uint32_t offset = 0;
    if (!in.U32(4 + 4 * i, offset)) return false;
    if (offset == 0) return true;
    if (offset >= file.size) return false;
  }
  return true;
}

bool WmfTest(ByteView file) {
  ByteReader in(file);
  static const uint8_t kPlaceable[] = {0xD7, 0xCD, 0xC6, 0x9A};
  const uint64_t header = in.Matches(0, kPlaceable, 4) ? 22 : 0;
  uint32_t type = 0, headerSize = 0, parameters = 0;
  if (!in.U16(header, type) || !in.U16(header + 2, headerSize) ||
      !in.U16(header + 16, parameters)) {
    return false;
  }
  return type == 1 && headerSize == 9 && parameters == 0;
}

bool EmfTest(ByteView file) {
  ByteReader in(file);
  uint32_t type = 0;
  return in.U32(0, type) && type == 1 && in.Matches(40, " EMF", 4);
}

bool PsdTest(ByteView file) {
  ByteReader in(file, true);
  uint32_t version = 0, channels = 0, depth = 0, mode = 0;
  if (!in.Matches(0, "8BPS", 4) || !in.U16(4, version) || !in.U16(12, channels) ||
      !in.U16(22, depth) || !in.U16(24, mode)) {
    return false;
  }
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 &&
         depth <= 16 && mode < 10;
}

bool JpegProbe(ByteView file) {
  const size_t last = file.size < 3 ? 0 : file.size - 3;
  for (size_t i = 0; i < 150 && i <= last && file.size >= 3; ++i) {
    if (file.data[i] == 0xFF && file.data[i + 1] == 0xD8 && file.data[i + 2] == 0xFF) return true;
  }
  return false;
}

bool ReaderRecognizes(int typeCode, ByteView file) {
  const auto reader = MakeReaderFor(typeCode);
  return reader && reader->Recognizes(file);
}

}  // namespace

bool HasCameraRawSignature(ByteView file) {
  ByteReader in(file);
  const bool tiffOrder = in.Matches(0, "II", 2) || in.Matches(0, "MM", 2);
  if (tiffOrder && (in.Matches(2, "RO", 2) || in.Matches(2, "OR", 2) || in.Matches(2, "RS", 2))) {
    return true;
  }
  if (in.Matches(0, "FUJIFILM", 8) || in.Matches(1, "MRM", 3)) return true;
  if (tiffOrder && in.Matches(8, "CR", 2)) return true;
  return tiffOrder && in.Matches(6, "H", 1) && in.Matches(11, "CDR", 3);
}

int DetectContent(ByteView file) {
  ByteReader in(file);
  const size_t size = file.size;
  if (size == 0) return kNone;
  if (size > 12 && StreamHeaderIs(in, "JFIF")) return kJpeg;
  if (size > 13 && in.Matches(0, "GIF", 3)) return kGif;
  if (size > 12 && StreamHeaderIs(in, "PCX2")) return kPcx;
  if (size > 4 && StreamHeaderIs(in, "PCX")) return kPcx;
  if (size > 14 && in.Matches(0, "BM", 2)) return kBmp;
  if (size > 128 && file.data[0] == 0x0A && file.data[1] <= 5) return kPcx;
  if (size > 12 && StreamHeaderIs(in, "TIFF")) return kTiff;
  if (JpegXrTest(file)) return kJpegXr;
  if (const int tiff = TiffTest(file)) return tiff;
  static const uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G'};
  if (size > 8 && in.Matches(0, kPngMagic, 4)) return kPng;
  if (in.Matches(128, "DICM", 4)) return kDicom;
  if (IconDirectoryTest(file, 1)) return kIcon;
  if (IconDirectoryTest(file, 2)) return kCursor;
  if (TgaTest(file)) return kTga;
  if (NetpbmTest(file)) return kPnm;
  static const uint8_t kJp2Box[] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (in.Matches(0, kJp2Box, sizeof kJp2Box)) return kJp2;
  static const uint8_t kJ2kMagic[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (in.Matches(0, kJ2kMagic, 4)) return kJ2k;
  if (in.Matches(0, "RIFF", 4) && in.Matches(8, "AVI ", 4)) return kAvi;
  if (DcxTest(file)) return kDcx;
  if (WmfTest(file)) return kWmf;
  if (EmfTest(file)) return kEmf;
  if (PsdTest(file)) return kPsd;
  if (!HasCameraRawSignature(file) && JpegProbe(file)) return kJpeg;
  if (ReaderRecognizes(kCameraRaw, file)) return kCameraRaw;
  for (const int code : {kDds, kHeif, kWebp}) {
    if (FileFormatRegistry::Instance().FindByCode(code) && ReaderRecognizes(code, file)) {
      return code;
    }
  }
  return kNone;
}

int DetectFormatBytes(ByteView file, const std::string& extension, DetectMode mode) {
  const int content = DetectContent(file);
  const FileFormatInfo* entry = FormatFromExtension(extension);
  if (entry && entry->TypeCode == kCameraRaw) {
    if (content == kTiff) return kCameraRaw;
    if (content == kOtherCodec && mode != DetectMode::Content) return kCameraRaw;
  }
  if (mode == DetectMode::FrameCount && content == kNone && entry) return entry->TypeCode;
  return content;
}

int DetectFormat(const std::string& fileName, DetectMode mode) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return kNone;
  FileContent file;
  if (!file.Open(fileName)) return kNone;
  return DetectFormatBytes(file.View(), FileExtension(fileName), mode);
}

}  // namespace pictavo
