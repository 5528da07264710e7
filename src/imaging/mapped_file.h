#pragma once

#include <string>

#include "imaging/readers/format_reader.h"

namespace pictavo {

// A file mapped read-only into memory for the life of the object.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file; on failure returns false and leaves errno's text in
  // ErrorText(). A folder or an empty file maps to an empty view.
  bool Open(const std::string& path);
  ByteView View() const { return {m_data, m_size}; }
  const std::string& ErrorText() const { return m_errorText; }

 private:
  void Close();
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  bool m_mapped = false;
  std::string m_errorText;
};

}  // namespace pictavo
