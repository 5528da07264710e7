#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_view.h"

namespace pictavo {

// PackBits of one row; false when the data end early or overrun the row.
bool UnpackPsdRow(const uint8_t* in, size_t size, uint8_t* out, size_t rowBytes);

// How the layers of a file are stored.
struct PsdLayerFormat {
  bool big = false;        // PSB: wider lengths and row counts
  int depth = 8;           // 8 or 16 bits a sample
  int colourChannels = 3;  // 1 grey, 3 RGB, 4 CMYK
};

// The layer count as stored: negative when the composite's first extra
// channel is its transparency, 0 when the file has no layers.
int PsdLayerCount(ByteView layerSection, const PsdLayerFormat& format);

// The visible layers of a grey, RGB or CMYK PSD or PSB drawn over each other with
// their opacity and blend mode, for files whose stored composite is only a
// placeholder. `layerSection` is the layer and mask section after its
// length; 16-bit files keep their layers in a block at its end.
// Fills rgba (width x height x 4 samples of 0..65535, RGB and alpha,
// transparent where no layer covers) and says whether it could.
bool ComposePsdLayers(ByteView layerSection, const PsdLayerFormat& format, uint32_t width,
                      uint32_t height, std::vector<uint16_t>& rgba);

}  // namespace pictavo
