#include "imaging/file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/file_descriptor.h"

namespace pictavo {

bool FileContent::Open(const std::string& path) {
  m_data.reset();
  m_size = 0;
  m_errorText.clear();
  // Non-blocking, so that a named pipe does not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) {
    m_errorText = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) {
    m_errorText = std::strerror(errno);
    return false;
  }
  // Folders, devices and empty files have no bytes to read.
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) return true;

  const size_t expected = static_cast<size_t>(info.st_size);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[expected]);
  if (!data) {
    m_errorText = std::strerror(ENOMEM);
    return false;
  }
  size_t done = 0;
  while (done < expected) {
    const ssize_t n = ::read(fd.Get(), data.get() + done, expected - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_errorText = std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // the file shrank meanwhile: keep what is there
    done += static_cast<size_t>(n);
  }
  m_data = std::move(data);
  m_size = done;
  return true;
}

}  // namespace pictavo
