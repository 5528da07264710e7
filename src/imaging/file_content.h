#pragma once

#include <memory>
#include <string>

#include "imaging/readers/format_reader.h"

namespace pictavo {

// A file's bytes, read into memory for the life of the object. Reading
// (rather than mapping) keeps a file that another process truncates from
// bringing the program down.
class FileContent {
 public:
  FileContent() = default;
  FileContent(const FileContent&) = delete;
  FileContent& operator=(const FileContent&) = delete;

  // Reads the file; on failure returns false and leaves errno's text in
  // ErrorText(). A folder, a device or an empty file gives an empty view.
  bool Open(const std::string& path);
  ByteView View() const { return {m_data.get(), m_size}; }
  const std::string& ErrorText() const { return m_errorText; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_size = 0;
  std::string m_errorText;
};

}  // namespace pictavo
