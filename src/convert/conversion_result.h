#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/read_failure.h"

namespace pictavo {

enum class ConversionFailure : uint8_t {
  None,
  EmptyList,
  MarginTooLarge,
  OutputIsInput,
  DestinationUnusable,  // found before any image was read
  NothingReadable,      // no entry could be read, so nothing was written
  TemporaryFileFailed,  // the scratch file of the image data
  SaveFailed,
  OutOfMemory,  // while the document was made, not while an entry was read
  Cancelled,
};

// What became of the output file; the command-line tool's exit status and the
// window's closing message follow it.
enum class ConversionOutcome : uint8_t {
  AllConverted,           // written, every entry on its page
  WrittenWithUnreadable,  // written, some slots empty (see Unreadable)
  NothingWritten,         // no entry could be read; an older file is untouched
  Failed,                 // not written (see Failure); an older file is untouched
};

// An entry whose frame could not be read; its slot was left empty.
struct UnreadableEntry {
  int Index = 0;     // position in the list, from 0
  std::string Path;  // the entry's file path as added
  int Frame = -1;    // frame index (from 0) in a file of several frames, else -1
  ReadFailure Reason = ReadFailure::DecoderFailed;
  std::string Detail;  // the library's or the system's own words, may be empty
};

// An entry whose file stopped short: its page is there, with the rows the
// data did not reach left white.
struct EndedEarlyEntry {
  int Index = 0;     // position in the list, from 0
  std::string Path;  // the entry's file path as added
  int Frame = -1;    // frame index (from 0) in a file of several frames, else -1
};

struct ConversionResult {
  ConversionFailure Failure = ConversionFailure::None;
  std::string Message;  // the built-in text shown to the user
  std::string Detail;   // the file concerned and the system's reason, when there is one
  int PageCount = 0;
  std::vector<UnreadableEntry> Unreadable;
  std::vector<EndedEarlyEntry> EndedEarly;  // converted all the same

  bool Ok() const { return Failure == ConversionFailure::None; }
  ConversionOutcome Outcome() const {
    if (Failure == ConversionFailure::None)
      return Unreadable.empty() ? ConversionOutcome::AllConverted
                                : ConversionOutcome::WrittenWithUnreadable;
    return Failure == ConversionFailure::NothingReadable ? ConversionOutcome::NothingWritten
                                                         : ConversionOutcome::Failed;
  }
};

}  // namespace pictavo
