#include "fuzz_reader_common.h"

// fontconfig builds its font list once per process and keeps it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto reader = pictavo::MakeEmfReader();
  pictavo::fuzz::ExerciseFrames(*reader, data, size);
  return 0;
}
