#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.h"
#include "convert/entry_reader.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

class LoaderEntryReader final : public EntryReader {
 public:
  std::optional<EntryReadError> Read(const ImageListItem& entry, Bitmap& bitmap) const override {
    struct stat info;
    if (stat(entry.FilePath.c_str(), &info) != 0) {
      const int error = errno;
      return EntryReadError{
          error == ENOENT || error == ENOTDIR ? ReadFailure::NoSuchFile : ReadFailure::CannotOpen,
          std::strerror(error)};
    }
    if (S_ISDIR(info.st_mode)) return EntryReadError{ReadFailure::CannotOpen, "is a folder"};
    if (info.st_size == 0) return EntryReadError{ReadFailure::Damaged, "the file is empty"};
    ImageParams params;
    params.FrameIndex = ParseFrameIndex(entry.SourceName);
    const LoaderSettings settings;
    try {
      if (ReadImageFile(bitmap, entry.FilePath, params, true, settings) && !bitmap.IsEmpty())
        return std::nullopt;
    } catch (const FileError& error) {
      bitmap.Clear();
      return EntryReadError{ReadFailure::CannotOpen, error.what()};
    } catch (const std::bad_alloc&) {
      bitmap.Clear();
      return EntryReadError{ReadFailure::OutOfMemory, {}};
    } catch (const Error& error) {
      bitmap.Clear();
      return EntryReadError{ReadFailure::Damaged, error.what()};
    }
    bitmap.Clear();
    // The header may have been read before the pixels were refused.
    const uint64_t pixels =
        static_cast<uint64_t>(params.SourceWidth) * static_cast<uint64_t>(params.SourceHeight);
    if (pixels > settings.MaxPixels)
      return EntryReadError{ReadFailure::TooLarge, std::to_string(params.SourceWidth) + " x " +
                                                       std::to_string(params.SourceHeight) +
                                                       " pixels"};
    return EntryReadError{ReadFailure::Damaged, {}};
  }
};

}  // namespace

std::unique_ptr<EntryReader> MakeLoaderEntryReader() {
  return std::make_unique<LoaderEntryReader>();
}

}  // namespace pictavo
