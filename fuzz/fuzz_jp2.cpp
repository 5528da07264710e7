// Feeds arbitrary bytes to the frame count and a few frames of the reader.
#include <cstddef>
#include <cstdint>

#include "imaging/readers/format_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto reader = pictavo::MakeJp2Reader();
  const pictavo::ByteView view{data, size};
  const int frames = reader->FrameCount(view);
  for (int frame = 0; frame < 3 && frame <= frames; ++frame) {
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    params.FrameIndex = frame;
    // The last byte's top bit asks for reduced decoding towards a small hint.
    if (size && (data[size - 1] & 0x80)) {
      params.JpegReduction = 0;
      params.SizeHintWidth = params.SizeHintHeight = 16;
    }
    reader->Read(view, bitmap, params, 4u * 1000 * 1000);
  }
  return 0;
}
