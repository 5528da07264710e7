#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/cancel_token.h"
#include "convert/entry_reader.h"
#include "convert/memory_gate.h"
#include "convert/page_setup.h"
#include "convert/work_ahead.h"
#include "imagelist/image_list_item.h"

namespace pictavo {

// One entry's frame as read and, when its slot's size was known before the
// read, as prepared for that slot.
struct ReadEntry {
  PageCell Cell;  // the frame is its bitmap
  Size2 Stored;   // the frame's stored size when it came smaller, else 0 x 0
  std::optional<EntryReadError> Error;
  bool EndedEarly = false;
  bool Prepared = false;
  const char* PrepareFailed = nullptr;  // what ran out of memory while preparing
};

// How the entries are read.
struct FeedPlan {
  EntryReadRequest Request;
  Size2 SlotSize;   // 0 x 0 when the slot follows the frame (own-size pages)
  int Quality = 0;  // the share of surplus pixels kept
  bool AutoOrient = false;
  // Whether every entry is read, in order, so that the next ones may be
  // read on other threads while the caller works on this one.
  bool ReadsEveryEntry = false;
};

// The frames of a list's entries. When every entry is read and the reader
// reads on any thread, two threads read and prepare the next entries while
// the caller encodes, so at most two whole frames are held at a time; an
// own-size page needs its frame before its size, so those are read one
// ahead on one thread and prepared by the caller.
class EntryFeed {
 public:
  EntryFeed(const std::vector<ImageListItem>& entries, std::shared_ptr<const EntryReader> reader,
            FeedPlan plan, CancelToken cancel);
  EntryFeed(const EntryFeed&) = delete;
  EntryFeed& operator=(const EntryFeed&) = delete;

  // Entry index's frame, unprepared unless read ahead; an entry read ahead
  // must be taken in list order. Nothing when a cancel kept it from being
  // read. Throws OperationCancelled when preparing it was cancelled.
  std::optional<ReadEntry> Take(int index);

 private:
  ReadEntry Read(int index, bool prepare, int worker) const;

  const std::vector<ImageListItem>& m_entries;
  const FeedPlan m_plan;
  const CancelToken m_cancel;
  // One reader per thread: a second lets two threads read side by side.
  std::vector<std::shared_ptr<const EntryReader>> m_readers;
  std::unique_ptr<MemoryGate> m_gate;
  int m_nextAhead = 0;
  std::unique_ptr<WorkAhead<ReadEntry>> m_ahead;  // last: its threads use the members above
};

}  // namespace pictavo
