#pragma once

#include <atomic>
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

// How the conversion reads the frame of one list entry. The image loader by
// default; tests count or script the reads through it.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Fills bitmap with the entry's frame (FilePath, frame of SourceName), or
  // leaves it empty and says why not. Bugs still throw std::logic_error.
  virtual std::optional<EntryReadError> Read(const ImageListItem& entry, Bitmap& bitmap) const = 0;
  // True when Read may run on a thread other than the job's (one call at a
  // time, in list order); the job then reads the next entry while it
  // prepares the current one.
  virtual bool ReadsOnAnyThread() const { return false; }
};

// The reader backed by the image loader, with unrecognised content checked;
// a set cancel flag stops a load, which then fails as cancelled.
std::unique_ptr<EntryReader> MakeLoaderEntryReader(const std::atomic<bool>* cancel = nullptr);

}  // namespace pictavo
