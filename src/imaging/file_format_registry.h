#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Type codes of the formats the loader knows. Values are stable.
namespace format_code {
inline constexpr int kNone = 0;
inline constexpr int kTiff = 1;
inline constexpr int kGif = 2;
inline constexpr int kJpeg = 3;
inline constexpr int kPcx = 4;
inline constexpr int kBmp = 5;
inline constexpr int kIcon = 6;
inline constexpr int kCursor = 7;
inline constexpr int kPng = 8;
inline constexpr int kWmf = 9;
inline constexpr int kEmf = 10;
inline constexpr int kTga = 11;
inline constexpr int kPnm = 12;
inline constexpr int kJp2 = 13;
inline constexpr int kJ2k = 14;
inline constexpr int kAvi = 15;
inline constexpr int kWbmp = 16;
inline constexpr int kPostScript = 17;
inline constexpr int kPdf = 18;
inline constexpr int kDcx = 19;
inline constexpr int kCameraRaw = 20;
inline constexpr int kRawBitmap = 21;
inline constexpr int kWmv = 22;
inline constexpr int kMpeg = 23;
inline constexpr int kPsd = 24;
inline constexpr int kDicom = 28;
inline constexpr int kJpegXr = 29;
inline constexpr int kSvg = 31;
inline constexpr int kDds = 32;
inline constexpr int kHeif = 33;
inline constexpr int kWebp = 34;
inline constexpr int kOtherCodec = 99;
}  // namespace format_code

struct FileFormatInfo {
  int TypeCode = 0;
  std::string Description;
  std::string ExtensionList;  // upper case, no dots, ";"-separated
  bool CanRead = false;
  bool CanWrite = false;
  bool Internal = true;  // implemented by the program itself

  // Whether extension (no dot, any case) is one of ExtensionList's elements.
  bool HasExtension(std::string_view extension) const;
};

// The ordered list of known formats, built once on first use and read-only
// afterwards. Rows for decoders that are optional appear only when their
// reader is built in.
class FileFormatRegistry {
 public:
  static const FileFormatRegistry& Instance();

  const std::vector<FileFormatInfo>& Entries() const { return m_entries; }
  // The first entry listing the extension; one leading "." is dropped.
  const FileFormatInfo* FormatFromExtension(std::string_view extension) const;
  const FileFormatInfo* FindByCode(int typeCode) const;

 private:
  FileFormatRegistry();
  std::vector<FileFormatInfo> m_entries;
};

// Shorthand for FileFormatRegistry::Instance().FormatFromExtension.
const FileFormatInfo* FormatFromExtension(std::string_view extension);

// The extension of a file name without the dot ("" when none).
std::string FileExtension(std::string_view fileName);

}  // namespace pictavo
