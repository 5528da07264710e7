#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/readers/format_reader.h"

namespace pictavo {

// The formats the loader knows; the values are the registry's stable type
// codes.
enum class FormatId : int {
  None = 0,
  Tiff = 1,
  Gif = 2,
  Jpeg = 3,
  Pcx = 4,
  Bmp = 5,
  Icon = 6,
  Cursor = 7,
  Png = 8,
  Wmf = 9,
  Emf = 10,
  Tga = 11,
  Pnm = 12,
  Jp2 = 13,
  J2k = 14,
  Avi = 15,
  Wbmp = 16,
  PostScript = 17,
  Pdf = 18,
  Dcx = 19,
  CameraRaw = 20,
  RawBitmap = 21,
  Wmv = 22,
  Mpeg = 23,
  Psd = 24,
  Dicom = 28,
  JpegXr = 29,
  Svg = 31,
  Dds = 32,
  Heif = 33,
  Webp = 34,
  OtherCodec = 99,
};

inline constexpr int TypeCodeOf(FormatId id) { return static_cast<int>(id); }

// Whether a format has a row in the registry.
enum class RegistryRow : uint8_t {
  Always,
  WhenReaderBuiltIn,  // decoders this program may be built without
  Never,              // known by extension or content only (video)
};

// Everything the loader knows about one format, in one row.
struct FormatDescriptor {
  FormatId Id;
  const char* Description;
  const char* Extensions;  // upper case, ";"-separated; "*." prefixes are dropped
  bool CanRead;
  bool CanWrite;
  RegistryRow Row;
  bool HasFrames;         // the frame count is the reader's; otherwise 1
  bool DecodesIsolated;   // its decoder runs apart from the calling process
  bool ReaderRecognizes;  // the last content tests ask its reader, in table order
  std::unique_ptr<FormatReader> (*MakeReader)();  // null: nothing reads it here
};

// All rows in registry order, the rows that never enter the registry last.
const FormatDescriptor* FormatTableBegin();
const FormatDescriptor* FormatTableEnd();
struct FormatTableRange {
  const FormatDescriptor* begin() const { return FormatTableBegin(); }
  const FormatDescriptor* end() const { return FormatTableEnd(); }
};
inline FormatTableRange FormatTable() { return {}; }

// The row of a format; null for None and unknown codes.
const FormatDescriptor* FindFormat(FormatId id);
const FormatDescriptor* FindFormatByCode(int typeCode);

// A new reader for the format; null when none is built in.
std::unique_ptr<FormatReader> MakeReader(FormatId id);

}  // namespace pictavo
