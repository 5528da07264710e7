#include "base/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "base/error.h"

namespace pictavo {

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit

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

// Follows symbolic links to the file they end at, which need not exist:
// writing through a dangling link creates its target, as editors do. Returns
// 0 or the errno of the failure.
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char text[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), text, sizeof text);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) >= sizeof text) return ENAMETOOLONG;
    const std::string next(text, static_cast<size_t>(length));
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
  return ELOOP;
}

std::string HiddenName(const std::string& folder, std::random_device& random) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08X", static_cast<unsigned>(random()));
  return folder + "/.pictavo-" + suffix + ".tmp";
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& destination, Naming naming)
    : m_destination(destination) {
  if (const int error = FollowLinks(destination, m_destination)) Fail("Cannot create file", error);
  struct stat info;
  if (stat(m_destination.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail("Cannot create file", EISDIR);
    // Renaming over a device, socket or pipe would replace the node itself.
    if (!S_ISREG(info.st_mode)) Fail("Cannot replace file", EINVAL);
    // A file we may not write stays as it is, as it would with a direct write.
    if (access(m_destination.c_str(), W_OK) != 0) Fail("Cannot create file", errno);
    m_replacing = true;
    m_finalMode = info.st_mode & 07777;
    m_oldOwner = info.st_uid;
    m_oldGroup = info.st_gid;
  } else {
    m_finalMode = 0666 & ~CurrentUmask();
  }
  const std::string folder = FolderOf(m_destination);
  if (naming == Naming::AnonymousWherePossible)
    m_file = FileDescriptor(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (m_file.Valid()) {
    m_anonymous = true;
  } else if (naming == Naming::AnonymousWherePossible && errno != EOPNOTSUPP && errno != EISDIR &&
             errno != EINVAL && errno != ENOSYS) {
    Fail("Cannot create file", errno);
  } else {
    // The file system cannot hold a nameless file: a hidden name it is.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !m_file.Valid(); ++attempt) {
      const std::string name = HiddenName(folder, random);
      m_file = FileDescriptor(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (m_file.Valid())
        m_tempPath = name;
      else if (errno != EEXIST)
        Fail("Cannot create file", errno);
    }
    if (!m_file.Valid()) Fail("Cannot create file", EEXIST);
  }
  m_buffer.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() {
  m_file = FileDescriptor();
  if (!m_committed && !m_tempPath.empty()) unlink(m_tempPath.c_str());
}

void ReplacingFile::Fail(const std::string& what, int errorNumber) const {
  // The full file name: a relative one says little in a message read later.
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(m_destination, error);
  const std::string name = error ? m_destination : full.lexically_normal().string();
  throw FileError(what + " \"" + name + "\". " + std::strerror(errorNumber));
}

void ReplacingFile::Write(const void* data, size_t count) {
  if (!m_file.Valid()) throw std::logic_error("ReplacingFile written after commit");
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
  if (const int error = WriteAllToDescriptor(m_file.Get(), m_buffer.data(), m_buffer.size()))
    Fail("Cannot write file", error);
  m_buffer.clear();
}

void ReplacingFile::KeepOwner() const {
  if (!m_replacing || (m_oldOwner == geteuid() && m_oldGroup == getegid())) return;
  // Only a privileged process may give a file away; a member of the old
  // group may still keep the group. Anything else keeps our own.
  if (fchown(m_file.Get(), m_oldOwner, m_oldGroup) != 0)
    (void)fchown(m_file.Get(), static_cast<uid_t>(-1), m_oldGroup);
}

void ReplacingFile::NameAnonymousFile() {
  // link() cannot replace a file, so the new file gets a hidden name first
  // and is renamed over the destination; only that instant leaves a name.
  const std::string self = "/proc/self/fd/" + std::to_string(m_file.Get());
  const std::string folder = FolderOf(m_destination);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(folder, random);
    int result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the same call by descriptor (needs a privilege).
    if (result != 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
      result = linkat(m_file.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (result == 0) {
      m_tempPath = name;
      return;
    }
    if (errno != EEXIST) Fail("Cannot write file", errno);
  }
  Fail("Cannot write file", EEXIST);
}

void ReplacingFile::Commit() {
  if (!m_file.Valid()) throw std::logic_error("ReplacingFile committed twice");
  Flush();
  if (fsync(m_file.Get()) != 0) Fail("Cannot write file", errno);
  KeepOwner();
  // After the owner: a change of owner clears the set-id bits.
  if (fchmod(m_file.Get(), m_finalMode) != 0) Fail("Cannot write file", errno);
  if (m_anonymous) NameAnonymousFile();
  // The data are synced, so closing can no longer lose any.
  m_file = FileDescriptor();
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
