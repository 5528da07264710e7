/*
 * Writes a whole buffer to a POSIX descriptor, looping over short and interrupted writes.
 */
#include "base/file_descriptor.h"

#include <cerrno>
#include <cstdint>

namespace pictavo {

int WriteAllToDescriptor(int fd, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t written = ::write(fd, p, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero-byte write never advances, so it is reported rather than retried.
    if (written == 0) return ENOSPC;
    p += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace pictavo
