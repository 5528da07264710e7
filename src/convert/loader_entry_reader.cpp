/*
 * Reads list entries through the image loader. Each read first checks the file with stat, then
 * builds the loader's parameters from the entry's frame index and the request. For a JPEG with a
 * memory budget, it also passes the least size the job keeps, worked out from the file's header.
 * Each reader holds one FrameCursor, and a Twin copies the settings, cancel pointer included, so a
 * second thread gets its own cursor. The const methods change only mutable members.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "convert/entry_reader.h"
#include "imaging/byte_source.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"
#include "imaging/readers/header_probes.h"

namespace pictavo {

namespace {

// A JPEG's header tells its size before the decode, and so the least size
// the job will keep of it, which a decode over the budget may stop at.
void AskForLeastKept(const std::string& path, const EntryReadRequest& request,
                     ImageParams& params) {
  if (request.MemoryBudget == 0 || !request.LeastKept) return;
  FileSource source(path);
  if (!source.Valid()) return;
  const FrameProbe probe = ProbeJpegHeader(source);
  // When the probe gives no positive size, or the least size below is not positive, the decode
  // runs without a budget.
  if (probe.Width <= 0 || probe.Height <= 0) return;
  const Size2 least = request.LeastKept(probe.Width, probe.Height);
  if (least.Width <= 0 || least.Height <= 0) return;
  params.JpegMemoryBudget = request.MemoryBudget;
  params.JpegLeastWidth = least.Width;
  params.JpegLeastHeight = least.Height;
}

// Entries of one file in frame order share one open decoder.
class LoaderEntryReader final : public EntryReader {
 public:
  explicit LoaderEntryReader(LoaderSettings settings) : m_settings(settings), m_cursor(settings) {}
  bool ReadsOnAnyThread() const override { return true; }
  std::unique_ptr<EntryReader> Twin() const override {
    return std::make_unique<LoaderEntryReader>(m_settings);
  }
  // Frames of one file follow each other: the file is probed once.
  uint64_t FrameBytesGuess(const ImageListItem& entry) const override {
    // The last probed path and its guess are cached even when the probe failed, so later frames of
    // the same file are not probed again.
    if (entry.FilePath == m_guessedPath) return m_guess;
    m_guessedPath = entry.FilePath;
    m_guess = 0;
    try {
      const FrameProbe probe = ProbeImageFile(entry.FilePath, 0);
      if (probe.Width > 0 && probe.Height > 0)
        m_guess = uint64_t{static_cast<uint32_t>(probe.Width)} *
                  static_cast<uint32_t>(probe.Height) * 4;  // with alpha
    } catch (const std::exception&) {
      // The read that follows tells what is wrong with the file.
    }
    return m_guess;
  }
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    // Reset first, so that a failed read leaves no notes from an earlier entry.
    notes = EntryReadNotes{};
    struct stat info;
    if (stat(entry.FilePath.c_str(), &info) != 0) {
      const int error = errno;
      return EntryReadError{
          error == ENOENT || error == ENOTDIR ? ReadFailure::NoSuchFile : ReadFailure::CannotOpen,
          std::strerror(error)};
    }
    if (S_ISDIR(info.st_mode)) return EntryReadError{ReadFailure::CannotOpen, "is a folder"};
    // An empty file is reported as damaged without calling the decoder.
    if (info.st_size == 0) return EntryReadError{ReadFailure::Damaged, "the file is empty"};
    ImageParams params;
    params.FrameIndex = ParseFrameIndex(entry.SourceName);
    params.SizeHintWidth = std::max(request.SizeHintWidth, 0);
    params.SizeHintHeight = std::max(request.SizeHintHeight, 0);
    AskForLeastKept(entry.FilePath, request, params);
    try {
      std::optional<ReadError> error = m_cursor.Load(bitmap, entry.FilePath, params);
      if (!error && !bitmap.IsEmpty()) {
        notes.EndedEarly = params.EndedEarly;
        // The stored size is reported only when the budget reached the decoder and the frame came
        // at a size other than its source's.
        if (params.JpegMemoryBudget != 0 &&
            (bitmap.Width() != params.SourceWidth || bitmap.Height() != params.SourceHeight)) {
          notes.StoredWidth = params.SourceWidth;
          notes.StoredHeight = params.SourceHeight;
        }
        return std::nullopt;
      }
      bitmap.Clear();
      // A load that reports no error yet gives no pixels counts as damaged.
      if (!error) return EntryReadError{ReadFailure::Damaged, {}};
      return EntryReadError{error->Reason, std::move(error->Detail)};
    } catch (const std::bad_alloc&) {
      // After a failed allocation the cursor is closed and the bitmap cleared, so the entry fails
      // as OutOfMemory with no pixels.
      m_cursor.Close();
      bitmap.Clear();
      return EntryReadError{ReadFailure::OutOfMemory, {}};
    }
  }

 private:
  LoaderSettings m_settings;
  mutable FrameCursor m_cursor;
  mutable std::string m_guessedPath;
  mutable uint64_t m_guess = 0;
};

}  // namespace

std::unique_ptr<EntryReader> MakeLoaderEntryReader(const std::atomic<bool>* cancel) {
  LoaderSettings settings;
  settings.Cancel = cancel;
  return std::make_unique<LoaderEntryReader>(settings);
}

}  // namespace pictavo
