// Feeds arbitrary bytes to the frame count and a few frames of the reader.
#include <cstddef>
#include <cstdint>

#include "imaging/readers/format_reader.h"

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
