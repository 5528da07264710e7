#include "convert/entry_feed.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "convert/slot_preparation.h"
#include "imaging/exif_orientation.h"

namespace pictavo {

namespace {

// Reads the entry's frame, turned upright by its stored orientation when
// asked; a JPEG over the memory budget is told the least size its slot
// keeps of it.
std::optional<EntryReadError> ReadFrame(const EntryReader& reader, const ImageListItem& entry,
                                        const FeedPlan& plan, Bitmap& bitmap,
                                        EntryReadNotes& notes) {
  const int orientation =
      plan.AutoOrient ? StoredOrientation(entry.FilePath, ParseFrameIndex(entry.SourceName)) : 1;
  // Orientations 5 to 8 swap the stored sides, as do quarter turns.
  const bool uprightSwaps = orientation >= 5 && orientation <= 8;
  const int angle = entry.Angle();
  const bool sideways = uprightSwaps != (angle == 90 || angle == 270);
  EntryReadRequest asked = plan.Request;
  const Size2 slot = plan.SlotSize;
  if (asked.MemoryBudget != 0 && slot.Width > 0) {
    asked.LeastKept = [slot, quality = plan.Quality, sideways](int width, int height) {
      const Size2 onPage = Turned({width, height}, sideways);
      return Turned(SizesInSlot(slot.Width, slot.Height, onPage.Width, onPage.Height, quality).Kept,
                    sideways);
    };
  }
  std::optional<EntryReadError> error = reader.Read(entry, asked, bitmap, notes);
  // The stored orientation comes before the entry's own rotation.
  if (!error && plan.AutoOrient) {
    if (!ApplyOrientation(bitmap, orientation))
      error = EntryReadError{ReadFailure::OutOfMemory, "turning the image upright"};
    else if (uprightSwaps)
      std::swap(notes.StoredWidth, notes.StoredHeight);
  }
  return error;
}

}  // namespace

EntryFeed::EntryFeed(const std::vector<ImageListItem>& entries,
                     std::shared_ptr<const EntryReader> reader, FeedPlan plan, CancelToken cancel)
    : m_entries(entries), m_plan(std::move(plan)), m_cancel(cancel) {
  const int total = static_cast<int>(m_entries.size());
  const bool ahead = m_plan.ReadsEveryEntry && reader->ReadsOnAnyThread() && total > 1;
  const bool prepareAhead = ahead && m_plan.SlotSize.Width > 0 && m_plan.SlotSize.Height > 0;
  m_readers.push_back(std::move(reader));
  if (prepareAhead) {
    if (std::unique_ptr<EntryReader> twin = m_readers.front()->Twin())
      m_readers.push_back(std::move(twin));
  }
  // Side by side, two large frames would together pass the memory budget
  // that each keeps alone: one then waits for the other.
  if (m_readers.size() > 1 && m_plan.Request.MemoryBudget != 0)
    m_gate = std::make_unique<MemoryGate>(m_plan.Request.MemoryBudget);
  if (!ahead) return;
  // Frames of one file follow each other on one reader, which keeps the
  // file open and its decoder where it stopped; files alternate.
  std::vector<int> workerOf(static_cast<size_t>(total), 0);
  for (size_t i = 1; m_readers.size() > 1 && i < workerOf.size(); ++i) {
    const bool sameFile = m_entries[i].FilePath == m_entries[i - 1].FilePath;
    workerOf[i] = sameFile ? workerOf[i - 1] : 1 - workerOf[i - 1];
  }
  const int threads = static_cast<int>(m_readers.size());
  m_ahead = std::make_unique<WorkAhead<ReadEntry>>(
      std::move(workerOf), prepareAhead ? threads + 1 : 1,
      [this, prepareAhead](int index, int worker) { return Read(index, prepareAhead, worker); },
      m_cancel);
}

std::optional<ReadEntry> EntryFeed::Take(int index) {
  if (!m_ahead) return Read(index, false, 0);
  if (index != m_nextAhead++) throw std::logic_error("EntryFeed::Take out of list order");
  return m_ahead->Take();
}

ReadEntry EntryFeed::Read(int index, bool prepare, int worker) const {
  const ImageListItem& entry = m_entries[static_cast<size_t>(index)];
  const EntryReader& reader = *m_readers[static_cast<size_t>(worker)];
  std::optional<MemoryGate::Hold> hold;
  if (m_gate)
    hold.emplace(*m_gate, std::min(reader.FrameBytesGuess(entry), m_plan.Request.MemoryBudget));
  ReadEntry got;
  EntryReadNotes notes;
  got.Error = ReadFrame(reader, entry, m_plan, *got.Cell.Bitmap, notes);
  if (got.Error) return got;
  got.EndedEarly = notes.EndedEarly;
  got.Stored = {notes.StoredWidth, notes.StoredHeight};
  if (prepare) {
    got.Cell.CellWidth = m_plan.SlotSize.Width;
    got.Cell.CellHeight = m_plan.SlotSize.Height;
    // Two threads that each resample on their own keep the cores busy.
    const int resampleThreads = m_readers.size() > 1 ? 1 : 0;
    got.PrepareFailed =
        PrepareSlot(got.Cell, entry.Angle(), m_plan.Quality, got.Stored, m_cancel, resampleThreads);
    got.Prepared = true;
  }
  return got;
}

}  // namespace pictavo
