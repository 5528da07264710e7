/*
 * Sends PDF bytes either to a growable memory buffer or to a newly created file, tracking the
 * offset of the next byte so the builder can record object positions. The file writer gathers
 * small writes in a 64 KiB buffer and passes large ones straight to the descriptor. Errors become
 * FileError messages carrying the normalized full path. Close must be called to learn of flush,
 * sync or close failures, because the destructor discards them.
 */
#include "pdf/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/error.h"

namespace pictavo {

namespace {

constexpr size_t kFileBufferSize = 1 << 16;

// The full path is used only in messages and by FullPath; if it cannot be resolved, the path is
// kept as given.
std::string FullPathOf(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

}  // namespace

void PdfMemoryOutput::Write(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + count);
}

PdfFileOutput::PdfFileOutput(const std::string& path) : m_fullPath(FullPathOf(path)) {
  // The file is opened by the path as given, and the 0666 mode is still reduced by the process
  // umask.
  m_file = FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!m_file.Valid()) {
    throw FileError("Cannot create file \"" + m_fullPath + "\". " + std::strerror(errno));
  }
  m_buffer.reserve(kFileBufferSize);
}

PdfFileOutput::~PdfFileOutput() {
  if (m_file.Valid()) {
    try {
      Flush();
    } catch (const FileError&) {
    }
  }
}

void PdfFileOutput::Fail(int errorNumber) const {
  throw FileError("Cannot write file \"" + m_fullPath + "\". " + std::strerror(errorNumber));
}

// The buffer is cleared before any error is raised, so a later flush never sends the same bytes
// twice.
void PdfFileOutput::Flush() {
  if (m_buffer.empty()) return;
  int error = WriteAllToDescriptor(m_file.Get(), m_buffer.data(), m_buffer.size());
  m_buffer.clear();
  if (error != 0) Fail(error);
}

void PdfFileOutput::Write(const void* data, size_t count) {
  if (!m_file.Valid()) throw std::logic_error("PdfFileOutput written after Close");
  // With 60000 bytes buffered, a 10000-byte write flushes and then is buffered, while a 70000-byte
  // write flushes and goes straight to the file. Position grows by count either way.
  if (m_buffer.size() + count > kFileBufferSize) {
    Flush();
    if (count >= kFileBufferSize) {
      if (int error = WriteAllToDescriptor(m_file.Get(), data, count)) Fail(error);
      m_position += static_cast<int64_t>(count);
      return;
    }
  }
  const auto* p = static_cast<const uint8_t*>(data);
  m_buffer.insert(m_buffer.end(), p, p + count);
  m_position += static_cast<int64_t>(count);
}

void PdfFileOutput::Close() {
  if (!m_file.Valid()) return;
  try {
    Flush();
  } catch (...) {
    // The descriptor is dropped even on failure, so the destructor and later Close calls do not
    // retry the flush.
    m_file = FileDescriptor();
    throw;
  }
  // Releasing first leaves m_file invalid whatever follows, so later writes throw logic_error and
  // Close returns at once.
  const int fd = m_file.Release();
  // Delayed allocation errors on some file systems surface only here.
  int error = 0;
  // EINVAL and EROFS mean the descriptor cannot be synced at all, so they are not reported as
  // write failures.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  // A close error is reported only if fsync succeeded, and EINTR is ignored.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) Fail(error);
}

}  // namespace pictavo
