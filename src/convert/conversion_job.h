#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"
#include "imagelist/image_list_item.h"

namespace pictavo {

enum class ConversionFailure : uint8_t {
  None,
  EmptyList,
  MarginTooLarge,
  OutputIsInput,
  SaveFailed,
  Cancelled,
};

struct ConversionResult {
  ConversionFailure Failure = ConversionFailure::None;
  std::string Message;  // the text shown to the user
  std::string Detail;   // the underlying reason, when there is one
  int PageCount = 0;
  // Entries whose frame could not be read; their slots were left empty.
  std::vector<std::string> Unreadable;
  bool Ok() const { return Failure == ConversionFailure::None; }
};

// Turns the entries, in order, into one PDF file. The page size is taken from
// settings.PageWidth and PageHeight (see ApplyPageSizeRule) except in
// own-size mode. The output file is replaced only by a complete document:
// after a failure or a cancel an older file of that name is untouched.
class ConversionJob {
 public:
  using Progress = std::function<void(int done, int total)>;

  ConversionJob(std::vector<ImageListItem> entries, ConversionSettings settings,
                std::string outputPath);

  // Called once per image, before it is prepared.
  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  // Polled once per image and before saving.
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  // Test-only: a fixed document /ID and creation date.
  void SetDeterministicForTests(bool deterministic) { m_deterministic = deterministic; }

  ConversionResult Run();

 private:
  std::vector<ImageListItem> m_entries;
  ConversionSettings m_settings;
  std::string m_outputPath;
  Progress m_progress;
  const std::atomic<bool>* m_cancel = nullptr;
  bool m_deterministic = false;
};

// The identification text written as the document's creator.
std::string CreatorText();

}  // namespace pictavo
