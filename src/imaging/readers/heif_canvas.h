#pragma once

// The canvas sizes that HEIF derived images (grids and overlays) declare in
// their own item data. The decoder allocates these whole before it looks at
// a tile, while the image size it reports comes from a separate property, so
// a tiny file can otherwise ask for gigabytes.

#include <cstdint>

#include "imaging/readers/format_reader.h"

namespace pictavo::formats {

// The largest pixel count any grid or overlay item of the file declares;
// 0 when there is none or the item boxes cannot be read, and
// kUnknownCanvas when such an item's description cannot be found where its
// location says (the decoder would then read something else).
inline constexpr uint64_t kUnknownCanvas = UINT64_MAX;
uint64_t LargestDerivedCanvas(ByteView file);

}  // namespace pictavo::formats
