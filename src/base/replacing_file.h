#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace pictavo {

// A new version of a file, written beside it and put in its place only by
// Commit: until then (and after any failure) the old file is untouched. Where
// the file system allows, the new file has no name until Commit, so not even
// a killed process leaves it behind; elsewhere it has a hidden temporary name
// and is removed when the object goes.
class ReplacingFile {
 public:
  // Checks the destination and creates the new file; throws FileError naming
  // the destination and the system's reason when it cannot. A symbolic link
  // as destination, even a dangling one, is followed: its target is written.
  enum class Naming : uint8_t {
    AnonymousWherePossible,
    HiddenName,  // as on file systems without nameless files; for tests
  };
  explicit ReplacingFile(const std::string& destination,
                         Naming naming = Naming::AnonymousWherePossible);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Takes every byte or throws FileError.
  void Write(const void* data, size_t count);
  int64_t Position() const { return m_position; }
  // Flushes and syncs the data, gives the file the replaced file's mode (and
  // owner and group, where the process may set them) or the umask's mode,
  // puts it in place of the destination and syncs the folder. Throws
  // FileError on failure.
  void Commit();

  // The file written: the destination with symbolic links followed.
  const std::string& Destination() const { return m_destination; }
  // The hidden temporary name; empty while the new file has none.
  const std::string& TemporaryPath() const { return m_tempPath; }

 private:
  void Flush();
  void KeepOwner() const;
  void NameAnonymousFile();
  [[noreturn]] void Fail(const std::string& what, int errorNumber) const;

  std::string m_destination;
  std::string m_tempPath;
  FileDescriptor m_file;
  bool m_anonymous = false;
  bool m_replacing = false;  // an existing file is being replaced
  unsigned m_finalMode = 0644;
  uid_t m_oldOwner = 0;
  gid_t m_oldGroup = 0;
  int64_t m_position = 0;
  std::vector<uint8_t> m_buffer;
  bool m_committed = false;
};

// Whether two paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pictavo
