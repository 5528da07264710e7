#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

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

// The ordered list of known formats, built once from the format table on
// first use and read-only afterwards. Rows for decoders that are optional
// appear only when their reader is built in.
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
