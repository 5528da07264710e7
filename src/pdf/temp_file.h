#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pictavo {

class PdfOutput;

// An anonymous scratch file for image data waiting to be saved. Its name,
// "~pvtemp-XXXXXXXX.tmp" (8 uppercase hex digits), is claimed with an
// exclusive create and mode 0600 and unlinked at once, so the data vanish
// when the file is closed or the process ends, whatever the way.
class TempFile {
 public:
  // directory empty means the system's temporary folder. Throws FileError
  // "Unable to create <name>".
  explicit TempFile(const std::string& directory);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Throws FileError when the bytes cannot all be written.
  void Append(const void* data, size_t count);
  int64_t Size() const { return m_size; }
  // Copies the first count bytes to out in blocks of at most kCopyBlock.
  void CopyTo(PdfOutput& out, int64_t count) const;

  const std::string& Name() const { return m_name; }
  int Descriptor() const { return m_fd; }

  static constexpr size_t kCopyBlock = 196608;

 private:
  std::string m_name;
  int m_fd = -1;
  int64_t m_size = 0;
};

// The folder used when none is configured: $TMPDIR or /tmp.
std::string SystemTempDirectory();

}  // namespace pictavo
