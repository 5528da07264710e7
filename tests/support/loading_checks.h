#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"
#include "support/loading_fixtures.h"

namespace pictavo::test {

// Reads bytes through one reader with fresh parameters apart from frame.
inline bool ReadBytes(const FormatReader& reader, const Bytes& bytes, Bitmap& bitmap,
                      ImageParams* params = nullptr, uint64_t maxPixels = kDefaultMaxPixels) {
  ImageParams local;
  ImageParams& p = params ? *params : local;
  return reader.Read({bytes.data(), bytes.size()}, bitmap, p, maxPixels);
}

// Blue, green, red of a pf24RGB pixel as 0xRRGGBB.
inline uint32_t Rgb(const Bitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + 3 * x;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

inline int Bit(const Bitmap& bitmap, int x, int y) {
  return (bitmap.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

inline int Alpha(const Bitmap& bitmap, int x, int y) {
  const Bitmap* alpha = bitmap.AlphaChannelIfAny();
  return alpha ? alpha->Row(y)[x] : 255;
}

// Counts pixels whose 0xRRGGBB differs from expected(x, y).
inline int CountRgbMismatches(const Bitmap& bitmap,
                              const std::function<uint32_t(int, int)>& expected) {
  int mismatches = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) mismatches += Rgb(bitmap, x, y) != expected(x, y);
  }
  return mismatches;
}

}  // namespace pictavo::test
