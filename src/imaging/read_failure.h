#pragma once

#include <cstdint>

namespace pictavo {

// Why a frame could not be read. A reader's typed error carries one, and the
// conversion lists it for each entry it could not read.
enum class ReadFailure : uint8_t {
  NoSuchFile,     // the file is gone (deleted after it was added)
  CannotOpen,     // it exists but cannot be opened (permissions, a folder)
  NotRecognised,  // no format recognises its content
  Damaged,        // recognised, but truncated or inconsistent
  TooLarge,       // refused by the pixel limit
  NoSuchFrame,    // the frame index is beyond the file's last frame
  OutOfMemory,    // the frame or a bitmap operation on it ran out of memory
  DecoderFailed,  // the decoding library failed for another reason
  Cancelled,      // the caller's cancel token was set
};

// Short English text of a reason, e.g. "damaged file".
const char* ReadFailureText(ReadFailure reason);

}  // namespace pictavo
