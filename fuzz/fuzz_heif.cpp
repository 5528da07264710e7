/*
 * Runs each input through the shared frame checks, using a HEIF reader that is built once for all
 * runs.
 */
#include "fuzz_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto reader = pictavo::MakeHeifReader();
  pictavo::fuzz::ExerciseFrames(*reader, data, size);
  return 0;
}
