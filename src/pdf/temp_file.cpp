/*
 * Provides an unlinked scratch file for spooled data. The constructor claims a random name in a
 * folder with an exclusive create and then unlinks it, so afterwards only the open descriptor
 * reaches the data. Append writes at the logical size with pwrite and moves that size only after
 * every byte is written. DiscardFrom just lowers the size. CopyRangeTo reads ranges back with
 * pread, in blocks of kCopyBlock, into a PdfOutput. Because every read and write here is
 * positioned, these methods never depend on the descriptor's file offset.
 */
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
  // Eight uppercase hex digits, taken four bits at a time from the high end.
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 15];
  return name + ".tmp";
}

}  // namespace

std::string SystemTempDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  // Falls back to "/tmp" when the library cannot determine a temporary directory.
  return error ? std::string("/tmp") : path.string();
}

TempFile::TempFile(const std::string& directory) {
  // An empty directory argument selects the system temporary folder.
  const std::string folder = directory.empty() ? SystemTempDirectory() : directory;
  std::random_device seed;
  std::mt19937 random(seed());
  // O_EXCL makes the existence check and the create one step; a clash only
  // means drawing again.
  int error = EEXIST;
  // Up to 100 names are tried. Only EEXIST, meaning another file holds the name, leads to another
  // draw; any other error stops at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    m_name = (std::filesystem::path(folder) / RandomName(random)).string();
    m_file = FileDescriptor(
        ::open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (m_file.Valid()) break;
    error = errno;
    if (error != EEXIST) break;
  }
  // m_name still holds the last name tried, so the message names the file that failed.
  if (!m_file.Valid())
    throw TempFileError("Unable to create " + m_name + ". " + std::strerror(error));
  // The umask can only narrow the mode; make sure nothing widened it.
  ::fchmod(m_file.Get(), 0600);
  ::unlink(m_name.c_str());
}

void TempFile::Append(const void* data, size_t count) {
  // Positioned writes keep Size() the truth after a failed, partial append.
  const auto* p = static_cast<const uint8_t*>(data);
  // Writing starts at the logical size, not at the physical end of the file, so bytes dropped by
  // DiscardFrom are overwritten.
  int64_t offset = m_size;
  while (count > 0) {
    const ssize_t written = ::pwrite(m_file.Get(), p, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 bytes is reported as ENOSPC, because no errno is set for it.
      const int error = written < 0 ? errno : ENOSPC;
      throw TempFileError("Cannot write temporary file " + m_name + ". " + std::strerror(error));
    }
    p += written;
    offset += written;
    count -= static_cast<size_t>(written);
  }
  // This is reached only once every byte is written; a throw above leaves m_size as it was.
  m_size = offset;
}

void TempFile::DiscardFrom(int64_t size) {
  // size may equal the current size, which changes nothing. The file itself is not truncated; only
  // the logical size drops.
  if (size < 0 || size > m_size) throw std::logic_error("TempFile discard past the end");
  m_size = size;
}

void TempFile::CopyRangeTo(PdfOutput& out, int64_t offset, int64_t count) const {
  // Comparing count with m_size - offset avoids overflowing offset + count. For example, offset 10
  // and count 5 on a 12-byte file throws.
  if (offset < 0 || count < 0 || count > m_size - offset)
    throw std::logic_error("TempFile copy past the end");
  // The block is allocated once per call on the heap, which keeps the 196608-byte buffer off the
  // stack.
  auto block = std::make_unique<uint8_t[]>(kCopyBlock);
  const int64_t end = offset + count;
  while (offset < end) {
    size_t want = static_cast<size_t>(std::min<int64_t>(end - offset, kCopyBlock));
    ssize_t got = ::pread(m_file.Get(), block.get(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    // A read that returns 0 means the file holds fewer bytes than m_size claims.
    if (got <= 0) {
      const char* reason = got < 0 ? std::strerror(errno) : "Unexpected end of file";
      throw TempFileError("Cannot read temporary file " + m_name + ". " + reason);
    }
    out.Write(block.get(), static_cast<size_t>(got));
    offset += got;
  }
}

}  // namespace pictavo
