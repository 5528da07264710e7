#include "imaging/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pictavo {

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  if (m_mapped) munmap(const_cast<uint8_t*>(m_data), m_size);
  m_data = nullptr;
  m_size = 0;
  m_mapped = false;
}

bool MappedFile::Open(const std::string& path) {
  Close();
  m_errorText.clear();
  // Non-blocking, so that a named pipe does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    m_errorText = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    m_errorText = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Folders, devices and empty files have no bytes to read.
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    return true;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapErrno = errno;
  ::close(fd);
  if (data == MAP_FAILED) {
    m_errorText = std::strerror(mapErrno);
    return false;
  }
  m_data = static_cast<const uint8_t*>(data);
  m_size = size;
  m_mapped = true;
  return true;
}

}  // namespace pictavo
