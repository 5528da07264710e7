#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pictavo {

// value laid over background with opacity alpha (0..255):
// background + floor((value - background) * alpha / 256), in 0..255.
uint8_t BlendOver(uint8_t value, uint8_t background, uint8_t alpha);

// A block for pixels (plus kStoreSlack bytes); null when it cannot be made.
// Every pixel store and working buffer of the bitmap operations comes from here.
std::unique_ptr<uint8_t[]> NewPixelStore(size_t bytes);

}  // namespace pictavo
