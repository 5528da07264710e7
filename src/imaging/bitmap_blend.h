#pragma once

#include <cstdint>

namespace pictavo {

// value laid over background with opacity alpha (0..255):
// background + floor((value - background) * alpha / 256), in 0..255.
uint8_t BlendOver(uint8_t value, uint8_t background, uint8_t alpha);

}  // namespace pictavo
