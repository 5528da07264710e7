#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "convert/entry_reader.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

// Entries of one file in frame order share one open decoder.
class LoaderEntryReader final : public EntryReader {
 public:
  explicit LoaderEntryReader(LoaderSettings settings) : m_cursor(settings) {}
  bool ReadsOnAnyThread() const override { return true; }
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    notes = EntryReadNotes{};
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
    params.SizeHintWidth = std::max(request.SizeHintWidth, 0);
    params.SizeHintHeight = std::max(request.SizeHintHeight, 0);
    try {
      std::optional<ReadError> error = m_cursor.Load(bitmap, entry.FilePath, params);
      if (!error && !bitmap.IsEmpty()) {
        notes.EndedEarly = params.EndedEarly;
        return std::nullopt;
      }
      bitmap.Clear();
      if (!error) return EntryReadError{ReadFailure::Damaged, {}};
      return EntryReadError{error->Reason, std::move(error->Detail)};
    } catch (const std::bad_alloc&) {
      m_cursor.Close();
      bitmap.Clear();
      return EntryReadError{ReadFailure::OutOfMemory, {}};
    }
  }

 private:
  mutable FrameCursor m_cursor;
};

}  // namespace

std::unique_ptr<EntryReader> MakeLoaderEntryReader(const std::atomic<bool>* cancel) {
  LoaderSettings settings;
  settings.Cancel = cancel;
  return std::make_unique<LoaderEntryReader>(settings);
}

}  // namespace pictavo
