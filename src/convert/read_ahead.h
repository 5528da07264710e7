#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/entry_reader.h"
#include "imaging/bitmap.h"

namespace pictavo {

// Reads list entries one ahead on a thread of its own, so that the next
// image decodes while the current one is resampled and encoded. At most one
// read runs or waits to be taken at any time.
class ReadAhead {
 public:
  using ReadFn = std::function<std::optional<EntryReadError>(
      const ImageListItem&, const EntryReadRequest&, Bitmap&, EntryReadNotes&)>;

  explicit ReadAhead(ReadFn read);
  // Waits for a read still running: set the job's cancel flag first to make
  // that short.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading entry, which must outlive the read. Only when nothing was
  // started or the last read has been taken.
  void Start(const ImageListItem& entry, const EntryReadRequest& request);
  // Waits for the started read and moves its frame into bitmap and what it
  // noted into notes. An exception of the read is rethrown here.
  std::optional<EntryReadError> Take(Bitmap& bitmap, EntryReadNotes& notes);

 private:
  void Loop();

  ReadFn m_read;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  const ImageListItem* m_next = nullptr;  // set by Start, cleared when the read begins
  EntryReadRequest m_request;
  bool m_busy = false;  // started and not yet taken
  bool m_done = false;  // the frame is ready to take
  bool m_stopping = false;
  Bitmap m_frame;
  EntryReadNotes m_notes;
  std::optional<EntryReadError> m_error;
  std::exception_ptr m_exception;
  std::thread m_thread;  // last: starts once the members above exist
};

}  // namespace pictavo
