/*
 * Turns command-line inputs into image list entries. A folder is scanned, sorted and added file by
 * file, and its unreadable files are collected as skipped. A path that does not exist but holds
 * "::" is split into a file and a frame number. Anything else must be a readable image file.
 * Single files and frames throw on failure, while folder files that fail with Error are recorded
 * instead.
 */
#include "inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "convert/command_line.h"

namespace pictavo::cli {

namespace fs = std::filesystem;

namespace {

// Why path cannot be used as an input, in the system's words; empty when it
// exists.
std::string MissingReason(const std::string& path) {
  struct stat info;
  // Success means the path exists, even as a folder or an unreadable file; the format check below
  // handles those.
  if (stat(path.c_str(), &info) == 0) return {};
  const int error = errno;
  // ENOTDIR means a part of the path is a file, as in "a.jpg/b.jpg".
  if (error == ENOENT || error == ENOTDIR) return "no such file or folder: " + path;
  return "cannot open " + path + ": " + std::strerror(error);
}

void AddFile(const std::string& path, const FrameSource& source, ImageList& list) {
  const std::string missing = MissingReason(path);
  if (!missing.empty()) throw InputError(missing);
  if (!source.IsReadableFile(path)) throw InputError("not a readable image format: " + path);
  // A recognised format does not guarantee entries; zero entries added is reported as unreadable.
  if (list.AddImageFile(path, source) == 0) throw InputError("not a readable image: " + path);
}

void AddFrame(const std::string& path, const std::string& number, const FrameSource& source,
              ImageList& list) {
  int frame = -1;
  const char* end = number.data() + number.size();
  // ptr != end rejects trailing text such as "2x", frame < 0 rejects "-1", and a number too large
  // for int sets error.
  const auto [ptr, error] = std::from_chars(number.data(), end, frame);
  if (number.empty() || error != std::errc() || ptr != end || frame < 0)
    throw UsageError("\"" + number + "\" is not a frame number in " + path + "::" + number);
  std::error_code ec;
  // Unlike AddFile, a folder before "::" is reported as no such file.
  if (!fs::is_regular_file(path, ec)) throw InputError("no such file: " + path);
  if (!source.IsReadableFile(path)) throw InputError("not a readable image format: " + path);
  const int frames = source.FrameCount(path);
  // Frames count from 0: a file with 3 frames accepts 0, 1 and 2.
  if (frame >= frames)
    throw InputError(path + " has no frame " + number + " (frames: " + std::to_string(frames) +
                     ")");
  // The item is built directly, so only the one frame is listed.
  list.Append(MakeImageListItem(path, frame, frames));
}

}  // namespace

std::vector<SkippedFile> AddInputs(const std::vector<std::string>& inputs,
                                   const FrameSource& source, ImageList& list) {
  std::vector<SkippedFile> skipped;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
      std::vector<std::string> files = ScanFolder(input, source);
      SortPathsForAdding(files);
      for (const auto& file : files) {
        // As when adding a folder in the window, a file that cannot be read
        // is left out; unlike the window, the tool says so.
        try {
          if (list.AddImageFile(file, source) > 0) continue;
          struct stat info;
          // errno is read right after stat fails; subfolders match none of the cases and are left
          // out silently.
          if (stat(file.c_str(), &info) != 0)
            skipped.push_back({file, std::strerror(errno)});
          else if (S_ISREG(info.st_mode))
            skipped.push_back({file, "not a recognised image"});
          else if (!S_ISDIR(info.st_mode))
            skipped.push_back({file, "not a regular file"});
        } catch (const Error& error) {
          skipped.push_back({file, error.what()});
        }
      }
      continue;
    }
    // rfind takes the last "::", so "a::b.tif::2" names file "a::b.tif" and frame "2".
    const size_t separator = input.rfind("::");
    // A path that exists is taken as a file even when its name holds "::".
    if (!fs::exists(input, ec) && separator != std::string::npos) {
      AddFrame(input.substr(0, separator), input.substr(separator + 2), source, list);
      continue;
    }
    AddFile(input, source, list);
  }
  return skipped;
}

}  // namespace pictavo::cli
