/*
 * Maps each ReadFailure to a fixed short English phrase for messages; each phrase is a string
 * literal, so callers may keep the pointer.
 */
#include "imaging/read_failure.h"

namespace pictavo {

const char* ReadFailureText(ReadFailure reason) {
  switch (reason) {
    case ReadFailure::NoSuchFile:
      return "no such file";
    case ReadFailure::CannotOpen:
      return "cannot open file";
    case ReadFailure::NotRecognised:
      return "not a recognised image";
    case ReadFailure::Damaged:
      return "damaged file";
    case ReadFailure::TooLarge:
      return "image too large";
    case ReadFailure::NoSuchFrame:
      return "no such frame";
    case ReadFailure::OutOfMemory:
      return "out of memory";
    case ReadFailure::DecoderFailed:
      return "decoder failed";
    case ReadFailure::Cancelled:
      return "cancelled";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to ReadFailure; the
  // switch covers each named one.
  return "unreadable";
}

}  // namespace pictavo
