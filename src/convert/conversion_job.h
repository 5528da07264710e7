#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_result.h"
#include "convert/conversion_settings.h"
#include "convert/entry_reader.h"
#include "imagelist/image_list_item.h"

namespace pictavo {

class PdfBuilder;

// The step a conversion is at, reported with the entry it concerns.
enum class ConversionStage : uint8_t {
  Reading,    // the entry's frame is loaded
  Preparing,  // turned, resized, flattened
  Encoding,   // compressed into the document
  Saving,     // the document is written (entry -1)
};

// Turns the entries, in order, into one PDF file. The page size is taken from
// settings.PageWidth and PageHeight (see ApplyPageSizeRule) except in
// own-size mode. The output file is replaced only by a complete document:
// after a failure, a cancel or when no entry could be read, an older file of
// that name is untouched. Entries that cannot be read leave their slot empty
// and are listed in the result with their reason.
class ConversionJob {
 public:
  using Progress = std::function<void(int done, int total)>;
  using StageProgress = std::function<void(int entry, ConversionStage stage)>;

  ConversionJob(std::vector<ImageListItem> entries, ConversionSettings settings,
                std::string outputPath);

  // Called once per image, before it is prepared.
  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  // Called as each entry (from 0) enters a stage, from the job's thread.
  void SetStageProgress(StageProgress progress) { m_stageProgress = std::move(progress); }
  // Polled once per image, by the loader, the resampler and the encoders
  // within an image, and between the writes of the save.
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  // Replaces the image loader as the source of the entries' frames.
  void SetEntryReader(std::shared_ptr<const EntryReader> reader) { m_reader = std::move(reader); }
  // Test-only: a fixed document /ID and creation date.
  void SetDeterministicForTests(bool deterministic) { m_deterministic = deterministic; }

  // Never throws for bad input or a failed write; a bug (std::logic_error)
  // propagates.
  ConversionResult Run();

 private:
  bool Cancelled() const;
  void Report(int entry, ConversionStage stage) const;
  // Adds every entry's page to builder; false when no entry could be read.
  // Entries whose file stopped short go to endedEarly.
  bool AddPages(PdfBuilder& builder, std::vector<UnreadableEntry>& unreadable,
                std::vector<EndedEarlyEntry>& endedEarly);

  std::vector<ImageListItem> m_entries;
  ConversionSettings m_settings;
  std::string m_outputPath;
  Progress m_progress;
  StageProgress m_stageProgress;
  const std::atomic<bool>* m_cancel = nullptr;
  std::shared_ptr<const EntryReader> m_reader;
  bool m_deterministic = false;
};

// The identification text written as the document's creator.
std::string CreatorText();

}  // namespace pictavo
