#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bitmap.h"

namespace pictavo::formats {

// Decodes a PNG held in memory to pf24RGB with a pf8g alpha channel when it
// has transparency. libpng's simplified interface keeps its error handling
// and its messages to itself.
bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap, uint64_t maxPixels);

}  // namespace pictavo::formats
