#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_view.h"

namespace pictavo {

// PackBits of one row; false when the data end early or overrun the row.
bool UnpackPsdRow(const uint8_t* in, size_t size, uint8_t* out, size_t rowBytes);

// The visible layers of an 8-bit grey or RGB PSD drawn over each other in
// normal blending with their opacity, for files whose stored composite is
// only a placeholder. `layerInfo` starts at the layer info length.
// Fills rgba (width x height x 4, transparent where no layer covers) and
// says whether it could.
bool ComposePsdLayers(ByteView layerInfo, uint32_t width, uint32_t height, int colourChannels,
                      std::vector<uint8_t>& rgba);

}  // namespace pictavo
