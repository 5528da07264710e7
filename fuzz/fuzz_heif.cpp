// Feeds arbitrary bytes to the frame count and a few frames of the reader.
#include <cstddef>
#include <cstdint>

#include "imaging/readers/format_reader.h"

// libdav1d keeps a small block of its own after some damaged AV1 streams;
// every handle of ours is released.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto reader = pictavo::MakeHeifReader();
  const pictavo::ByteView view{data, size};
  const int frames = reader->FrameCount(view);
  for (int frame = 0; frame < 3 && frame <= frames; ++frame) {
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    params.FrameIndex = frame;
    reader->Read(view, bitmap, params, 4u * 1000 * 1000);
  }
  return 0;
}
