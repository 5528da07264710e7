/*
 * Reads bytes from memory or from an open file, and adds two helpers that read a range or the
 * whole source into a vector. Both sources clamp reads at their size, so a read starting at or
 * past the end returns 0 and a read across the end stops there. A file's size is taken once, when
 * it opens, and only regular files get a nonzero size.
 */
#include "imaging/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace pictavo {

size_t MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
  const uint64_t size = Size();
  if (offset >= size || count == 0) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
  std::memcpy(out, m_view.data + offset, n);
  return n;
}

FileSource::FileSource(const std::string& path) {
  // Non-blocking, so that a named pipe does not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    m_errorText = std::strerror(errno);
    return;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) {
    m_errorText = std::strerror(errno);
    return;
  }
  // Folders, devices and pipes have no bytes to read.
  if (S_ISREG(info.st_mode) && info.st_size > 0) m_size = static_cast<uint64_t>(info.st_size);
  m_fd = std::move(fd);
}

size_t FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
  if (!m_fd.Valid() || offset >= m_size || count == 0) return 0;
  // Growth of the file after opening is not seen, because the size was fixed then.
  count = static_cast<size_t>(std::min<uint64_t>(count, m_size - offset));
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(m_fd.Get(), static_cast<uint8_t*>(out) + done, count - done,
                              static_cast<off_t>(offset + done));
    // Reads interrupted by a signal are retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error, or the file shrank meanwhile
    done += static_cast<size_t>(n);
  }
  m_bytesRead += done;
  return done;
}

std::vector<uint8_t> ReadRange(ByteSource& source, uint64_t offset, size_t count) {
  const uint64_t size = source.Size();
  if (offset >= size) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(count, size - offset)));
  // A short read shrinks the vector to the bytes that arrived.
  bytes.resize(source.ReadAt(offset, bytes.data(), bytes.size()));
  return bytes;
}

bool ReadWhole(ByteSource& source, std::vector<uint8_t>& out) {
  out.clear();
  const uint64_t size = source.Size();
  if (size > SIZE_MAX) return false;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A short read still returns true, with a shorter out; false comes only from a size over
  // SIZE_MAX or a failed allocation.
  out.resize(source.ReadAt(0, out.data(), out.size()));
  return true;
}

}  // namespace pictavo
