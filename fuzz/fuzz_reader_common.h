#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace pictavo::fuzz {

// Small enough that a frame at the limit stays well inside libFuzzer's
// memory limit.
inline constexpr uint64_t kFuzzMaxPixels = 1u << 22;

// Feeds the bytes to one reader: frame count, then the first two frames
// with load options taken from the last byte.
inline void ExerciseReader(const FormatReader& reader, const uint8_t* data, size_t size) {
  const ByteView view{data, size};
  reader.FrameCount(view);
  const uint8_t knobs = size ? data[size - 1] : 0;
  for (int frame = 0; frame < 2; ++frame) {
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    params.JpegReduction = knobs % 5;
    params.JpegDctMethod = (knobs / 5) % 3;
    params.SizeHintWidth = params.SizeHintHeight = (knobs & 0x80) ? 16 : 0;
    reader.Read(view, bitmap, params, kFuzzMaxPixels);
  }
}

// Feeds the bytes to one reader: frame count, then up to three frames
// (one past the count, so refusing a missing frame is exercised too). With
// sizeHintKnob, the last byte's top bit asks for reduced decoding towards a
// small size hint.
inline void ExerciseFrames(const FormatReader& reader, const uint8_t* data, size_t size,
                           bool sizeHintKnob = false) {
  const ByteView view{data, size};
  const int frames = reader.FrameCount(view);
  for (int frame = 0; frame < 3 && frame <= frames; ++frame) {
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    if (sizeHintKnob && size && (data[size - 1] & 0x80)) {
      params.JpegReduction = 0;
      params.SizeHintWidth = params.SizeHintHeight = 16;
    }
    reader.Read(view, bitmap, params, 4u * 1000 * 1000);
  }
}

}  // namespace pictavo::fuzz
