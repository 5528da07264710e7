#pragma once

#include <array>
#include <cstdint>

#include "imaging/readers/formats_support.h"

namespace pictavo {

// The 16 texels of one 4 x 4 block, row by row.
using BlockTexels = std::array<formats::Bgra, 16>;

// One 16-byte BC7 block. Reserved mode 8 gives transparent black.
void DecodeBc7Block(const uint8_t* block, BlockTexels& texels);

}  // namespace pictavo
