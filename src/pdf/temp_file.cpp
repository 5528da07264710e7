#include "pdf/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "base/error.h"
#include "pdf/pdf_output.h"

namespace pictavo {

namespace {

std::string RandomName(std::mt19937& random) {
  static const char kHex[] = "0123456789ABCDEF";
  std::uniform_int_distribution<uint32_t> draw(0, 2147483646);
  uint32_t value = draw(random);
  std::string name = "~pvtemp-";
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 15];
  return name + ".tmp";
}

}  // namespace

std::string SystemTempDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : path.string();
}

TempFile::TempFile(const std::string& directory) {
  const std::string folder = directory.empty() ? SystemTempDirectory() : directory;
  std::random_device seed;
  std::mt19937 random(seed());
  // O_EXCL makes the existence check and the create one step; a clash only
  // means drawing again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    m_name = (std::filesystem::path(folder) / RandomName(random)).string();
    m_fd = ::open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 || errno != EEXIST) break;
  }
  if (m_fd < 0) throw FileError("Unable to create " + m_name);
  // The umask can only narrow the mode; make sure nothing widened it.
  ::fchmod(m_fd, 0600);
  ::unlink(m_name.c_str());
}

TempFile::~TempFile() {
  if (m_fd >= 0) ::close(m_fd);
}

void TempFile::Append(const void* data, size_t count) {
  if (int error = WriteAllToDescriptor(m_fd, data, count)) {
    throw FileError("Cannot write temporary file " + m_name + ". " + std::strerror(error));
  }
  m_size += static_cast<int64_t>(count);
}

void TempFile::CopyTo(PdfOutput& out, int64_t count) const {
  if (count > m_size) throw std::logic_error("TempFile::CopyTo past the end");
  auto block = std::make_unique<uint8_t[]>(kCopyBlock);
  int64_t offset = 0;
  while (offset < count) {
    size_t want = static_cast<size_t>(std::min<int64_t>(count - offset, kCopyBlock));
    ssize_t got = ::pread(m_fd, block.get(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const char* reason = got < 0 ? std::strerror(errno) : "Unexpected end of file";
      throw FileError("Cannot read temporary file " + m_name + ". " + reason);
    }
    out.Write(block.get(), static_cast<size_t>(got));
    offset += got;
  }
}

}  // namespace pictavo
