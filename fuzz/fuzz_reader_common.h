#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace pictavo::fuzz {

// Small enough that a frame at the limit stays well inside libFuzzer's
// memory limit.
inline constexpr uint64_t kFuzzMaxPixels = 1u << 22;

// A load that says it worked delivers a picture within the pixel limit,
// with any alpha channel of the same size.
inline void CheckDelivered(bool loaded, const Bitmap& bitmap, uint64_t maxPixels) {
  if (!loaded) return;
  const auto pixels =
      static_cast<uint64_t>(bitmap.Width()) * static_cast<uint64_t>(bitmap.Height());
  if (bitmap.IsEmpty() || pixels > maxPixels) std::abort();
  const Bitmap* alpha = bitmap.AlphaChannelIfAny();
  if (alpha && (alpha->Width() != bitmap.Width() || alpha->Height() != bitmap.Height())) {
    std::abort();
  }
}

// Feeds the bytes to one reader: frame count, then the first two frames
// with load options taken from the last bytes.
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
    // A budget every decode exceeds: JPEGs are scaled down by eighths to a
    // least size taken from the byte before.
    if ((knobs & 0x40) && size >= 2) {
      params.JpegMemoryBudget = 1;
      params.JpegLeastWidth = params.JpegLeastHeight = 1 + data[size - 2] % 32;
    }
    CheckDelivered(reader.Read(view, bitmap, params, kFuzzMaxPixels), bitmap, kFuzzMaxPixels);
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
    constexpr uint64_t kMaxPixels = 4u * 1000 * 1000;
    CheckDelivered(reader.Read(view, bitmap, params, kMaxPixels), bitmap, kMaxPixels);
  }
}

}  // namespace pictavo::fuzz
