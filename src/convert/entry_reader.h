#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "imagelist/image_list_item.h"
#include "imaging/bitmap.h"
#include "imaging/read_failure.h"

namespace pictavo {

struct EntryReadError {
  ReadFailure Reason = ReadFailure::DecoderFailed;
  std::string Detail;  // the library's or the system's own words
};

// What the conversion asks of one read.
struct EntryReadRequest {
  int SizeHintWidth = 0;  // pixels the entry's cell will show at 300 dpi; 0 = none
  int SizeHintHeight = 0;
  uint64_t MemoryBudget = 0;  // bytes one decode may take; 0 = no budget
  // The least size, as stored, that the job keeps of a frame stored at the
  // size given. With it, a JPEG whose whole decode is over the budget may
  // come smaller than stored, down to that size; without it, every pixel.
  std::function<Size2(int storedWidth, int storedHeight)> LeastKept;
};

// What a read learned besides the pixels.
struct EntryReadNotes {
  bool EndedEarly = false;  // the file stopped short; the rows it did not reach are white
  // Set when the frame came smaller than stored: the stored size, which the
  // job fits and reduces by as if every pixel had come.
  int StoredWidth = 0;
  int StoredHeight = 0;
};

// How the conversion reads the frame of one list entry. The image loader by
// default; tests count or script the reads through it.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Fills bitmap with the entry's frame (FilePath, frame of SourceName), or
  // leaves it empty and says why not. Bugs still throw std::logic_error.
  virtual std::optional<EntryReadError> Read(const ImageListItem& entry,
                                             const EntryReadRequest& request, Bitmap& bitmap,
                                             EntryReadNotes& notes) const = 0;
  // True when Read may run on a thread other than the job's (one call at a
  // time, in list order); the job then reads the next entry while it
  // prepares the current one.
  virtual bool ReadsOnAnyThread() const { return false; }
  // For a reader that ReadsOnAnyThread: one of its own for a second thread,
  // whose calls may run side by side with this one's; null when there is
  // none.
  virtual std::unique_ptr<EntryReader> Twin() const { return nullptr; }
  // About the bytes the entry's frame takes decoded, told by its file's
  // header (by the first frame's size); 0 when unknown.
  virtual uint64_t FrameBytesGuess(const ImageListItem& /*entry*/) const { return 0; }
};

// The reader backed by the image loader, with unrecognised content checked;
// a set cancel flag stops a load, which then fails as cancelled.
std::unique_ptr<EntryReader> MakeLoaderEntryReader(const std::atomic<bool>* cancel = nullptr);

}  // namespace pictavo
