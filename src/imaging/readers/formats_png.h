#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bitmap.h"

namespace pictavo::formats {

// Decodes a PNG held in memory as the PNG reader delivers it: pf1g for a
// 1-bit gray image, else pf24RGB with a pf8g alpha channel when it has
// transparency.
bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap, uint64_t maxPixels);

}  // namespace pictavo::formats
