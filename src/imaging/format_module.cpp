/*
 * Finds and opens the shared module that holds the readers of a fixed set of formats, and hands
 * out readers made by it. The module is opened through a function-local static on the first
 * MakeModuleReader call for one of those formats, and stays loaded for the life of the process.
 * Failures are silent. With no path, no library, no version symbol or a version string unlike the
 * program's, the factory stays null and each request returns null.
 */
#include "imaging/format_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace pictavo {
namespace {

using MakeReaderEntry = FormatReader* (*)(int);
using VersionEntry = const char* (*)();

std::string DirectoryOfProgram() {
  char path[PATH_MAX];
  // Reads at most one byte less than the buffer, so the terminator added below always fits;
  // readlink does not add one.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string full(path);
  const size_t slash = full.rfind('/');
  // The program's folder without its trailing slash; "" when the link cannot be read or holds no
  // slash.
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Opened once and never closed: the readers it made point into it.
class Module {
 public:
  Module() {
    const std::string path = FormatModulePath();
    if (path.empty()) return;
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return;
    // A module of another version may lay its objects out otherwise.
    const auto version = reinterpret_cast<VersionEntry>(dlsym(m_handle, "pictavo_formats_version"));
    // When the version check fails, the handle stays open but m_make stays null, so Make returns
    // null.
    if (!version || std::strcmp(version(), PICTAVO_VERSION) != 0) return;
    m_make = reinterpret_cast<MakeReaderEntry>(dlsym(m_handle, "pictavo_formats_reader"));
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::unique_ptr<FormatReader> Make(FormatId id) const {
    // Takes ownership of the raw pointer the module's factory returns; with no factory the result
    // is null.
    return std::unique_ptr<FormatReader>(m_make ? m_make(static_cast<int>(id)) : nullptr);
  }

 private:
  void* m_handle = nullptr;
  MakeReaderEntry m_make = nullptr;
};

const Module& TheModule() {
  static const Module module;
  return module;
}

}  // namespace

// The list is fixed in code and holds whether or not the module is present.
bool ReadsInModule(FormatId id) {
  switch (id) {
    case FormatId::Dicom:
    case FormatId::Wmf:
    case FormatId::Emf:
    case FormatId::CameraRaw:
    case FormatId::JpegXr:
    case FormatId::Heif:
      return true;
    default:
      return false;
  }
}

bool FormatsLoadOnDemand() {
#ifdef PICTAVO_FORMATS_LINKED
  return false;
#else
  return true;
#endif
}

std::unique_ptr<FormatReader> MakeModuleReader(FormatId id) {
  // Formats outside the list never cause the module to be opened.
  if (!ReadsInModule(id)) return nullptr;
  return TheModule().Make(id);
}

std::string FormatModulePath() {
  const std::string programDir = DirectoryOfProgram();
  if (!programDir.empty()) {
    const std::string beside = programDir + "/" PICTAVO_FORMATS_MODULE_NAME;
    if (IsFile(beside)) return beside;
#ifdef PICTAVO_FORMATS_INSTALL_DIR
    const std::string installed =
        programDir + "/" PICTAVO_FORMATS_INSTALL_DIR "/" PICTAVO_FORMATS_MODULE_NAME;
    if (IsFile(installed)) return installed;
#endif
  }
#ifdef PICTAVO_FORMATS_BUILD_PATH
  if (IsFile(PICTAVO_FORMATS_BUILD_PATH)) return PICTAVO_FORMATS_BUILD_PATH;
#endif
  return {};
}

}  // namespace pictavo
