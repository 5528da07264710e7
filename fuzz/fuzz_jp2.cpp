/*
 * Runs each input through the shared frame checks with a reader built once, and sizeHintKnob is
 * passed as true.
 */
#include "fuzz_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto reader = pictavo::MakeJp2Reader();
  pictavo::fuzz::ExerciseFrames(*reader, data, size, /*sizeHintKnob=*/true);
  return 0;
}
