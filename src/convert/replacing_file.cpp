#include "convert/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace pictavo {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// The process umask without changing it (umask() would, briefly, for all
// threads); falls back to the common default.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ResolveDestination(const std::string& destination) {
  // Replacing a link's target keeps the link, as writing through it would.
  struct stat info;
  if (lstat(destination.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(destination.c_str(), resolved)) return resolved;
  }
  return destination;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& destination)
    : m_destination(ResolveDestination(destination)) {
  struct stat info;
  if (stat(m_destination.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail("Cannot create file", EISDIR);
    // Renaming over a device, socket or pipe would replace the node itself.
    if (!S_ISREG(info.st_mode)) Fail("Cannot replace file", EINVAL);
    // A file we may not write stays as it is, as it would with a direct write.
    if (access(m_destination.c_str(), W_OK) != 0) Fail("Cannot create file", errno);
    m_finalMode = info.st_mode & 07777;
  } else {
    m_finalMode = 0666 & ~CurrentUmask();
  }
  const std::string folder = FolderOf(m_destination);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08X", static_cast<unsigned>(random()));
    const std::string name = folder + "/.pictavo-" + suffix + ".tmp";
    m_fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      m_tempPath = name;
      break;
    }
    if (errno != EEXIST) Fail("Cannot create file", errno);
  }
  if (m_fd < 0) Fail("Cannot create file", EEXIST);
  m_buffer.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_committed && !m_tempPath.empty()) unlink(m_tempPath.c_str());
}

void ReplacingFile::Fail(const std::string& what, int errorNumber) const {
  throw FileError(what + " \"" + m_destination + "\". " + std::strerror(errorNumber));
}

void ReplacingFile::Write(const void* data, size_t count) {
  if (m_fd < 0) throw std::logic_error("ReplacingFile written after commit");
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (m_buffer.size() + count > kBufferSize) Flush();
  if (count >= kBufferSize) {
    m_buffer.assign(bytes, bytes + count);
    Flush();
  } else {
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
  }
  m_position += static_cast<int64_t>(count);
}

void ReplacingFile::Flush() {
  if (const int error = WriteAllToDescriptor(m_fd, m_buffer.data(), m_buffer.size()))
    Fail("Cannot write file", error);
  m_buffer.clear();
}

void ReplacingFile::Commit() {
  if (m_fd < 0) throw std::logic_error("ReplacingFile committed twice");
  Flush();
  if (fsync(m_fd) != 0) Fail("Cannot write file", errno);
  if (fchmod(m_fd, m_finalMode) != 0) Fail("Cannot write file", errno);
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) Fail("Cannot write file", errno);
  if (rename(m_tempPath.c_str(), m_destination.c_str()) != 0) Fail("Cannot replace file", errno);
  m_committed = true;
  // The rename itself is durable only once the folder is synced; a failure
  // here leaves a complete file in place, so it is not reported.
  const int folder = open(FolderOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace pictavo
