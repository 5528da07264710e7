#pragma once

#include <array>
#include <cstdint>

#include "imaging/readers/formats_support.h"

namespace pictavo {

// The 16 texels of one 4 x 4 block, row by row.
using BlockTexels = std::array<formats::Bgra, 16>;

// One 16-byte BC7 block. Reserved mode 8 gives transparent black.
void DecodeBc7Block(const uint8_t* block, BlockTexels& texels);

// One 16-byte BC6H block of unsigned or signed half floats, shown as 8-bit
// colour by clipping to 0..1 (negative light is black). Reserved modes give
// black.
void DecodeBc6hBlock(const uint8_t* block, bool isSigned, BlockTexels& texels);

}  // namespace pictavo
