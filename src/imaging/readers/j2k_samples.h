#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/byte_view.h"

namespace pictavo {

// A JPEG 2000 code stream decoded to its samples, components interleaved,
// every component at the image's size (OpenJPEG has undone any colour
// transform of the stream).
struct J2kSamples {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  int Precision = 0;  // bits of the first component
  bool Signed = false;
  std::vector<int32_t> Samples;
};

// Empty when the stream is damaged, larger than maxPixels, or its
// components differ in size.
std::optional<J2kSamples> DecodeJ2kCodeStream(ByteView codeStream, uint64_t maxPixels);

}  // namespace pictavo
