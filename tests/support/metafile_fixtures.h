#pragma once

#include <cstdint>
#include <vector>

namespace pictavo::test {

// A metafile of 1 x 0.5 inch (1440 units an inch), placeable or not: a red
// left half and a blue right half, without outlines. Drawn at 96 dpi by
// default: 96 x 48 pixels.
std::vector<uint8_t> MakeWmf(bool placeable = true);

}  // namespace pictavo::test
