#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

// A new version of a file, written beside it under a temporary name and put
// in its place only by Commit: until then (and after any failure) the old
// file is untouched, and the temporary file is removed when the object goes.
class ReplacingFile {
 public:
  // Creates the temporary file exclusively; throws FileError when it cannot.
  explicit ReplacingFile(const std::string& destination);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Takes every byte or throws FileError.
  void Write(const void* data, size_t count);
  int64_t Position() const { return m_position; }
  // Flushes and syncs the data, gives the file its final mode, renames it over
  // the destination and syncs the folder. Throws FileError on failure.
  void Commit();

  const std::string& Destination() const { return m_destination; }
  const std::string& TemporaryPath() const { return m_tempPath; }

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& what, int errorNumber) const;

  std::string m_destination;  // symbolic links resolved
  std::string m_tempPath;
  int m_fd = -1;
  unsigned m_finalMode = 0644;
  int64_t m_position = 0;
  std::vector<uint8_t> m_buffer;
  bool m_committed = false;
};

// Whether two paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pictavo
