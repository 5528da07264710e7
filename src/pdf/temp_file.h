#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace pictavo {

class PdfOutput;

// A scratch file could not be created, written or read back. The message
// names the file and the system's reason.
class TempFileError : public FileError {
 public:
  using FileError::FileError;
};

// An anonymous scratch file for image data waiting to be saved. Its name,
// "~pvtemp-XXXXXXXX.tmp" (8 uppercase hex digits), is claimed with an
// exclusive create and mode 0600 and unlinked at once, so the data vanish
// when the file is closed or the process ends, whatever the way.
class TempFile {
 public:
  // directory empty means the system's temporary folder. Throws
  // TempFileError "Unable to create <name>. <system text>".
  explicit TempFile(const std::string& directory);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Adds the bytes at the end; throws TempFileError when they cannot all be
  // written, and then Size() is unchanged and the next Append overwrites the
  // partial bytes.
  void Append(const void* data, size_t count);
  int64_t Size() const { return m_size; }
  // Forgets the bytes from size on; the next Append writes over them.
  void DiscardFrom(int64_t size);
  // Copies the first count bytes to out in blocks of at most kCopyBlock.
  void CopyTo(PdfOutput& out, int64_t count) const { CopyRangeTo(out, 0, count); }
  // Copies count bytes from offset on.
  void CopyRangeTo(PdfOutput& out, int64_t offset, int64_t count) const;

  const std::string& Name() const { return m_name; }
  int Descriptor() const { return m_file.Get(); }

  static constexpr size_t kCopyBlock = 196608;

 private:
  std::string m_name;
  FileDescriptor m_file;
  int64_t m_size = 0;
};

// The folder used when none is configured: $TMPDIR or /tmp.
std::string SystemTempDirectory();

}  // namespace pictavo
