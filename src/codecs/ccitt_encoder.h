#pragma once

#include <cstdint>
#include <vector>

#include "codecs/byte_sink.h"

namespace pictavo {

// Running state of one image's fax encoding; never shared between images.
struct FaxEncodeState {
  std::vector<uint8_t> ReferenceLine;  // empty before the first row
  bool HasReference = false;
  int CarryBits = 0;      // pending bits not yet written
  uint8_t CarryByte = 0;  // holds them, most significant first
};

// fillOrder 1 = most significant bit first, 2 = least significant first.
// One call per row (1 = white), then one end call with row null and width 0.
// abort is set when the sink takes fewer bytes than offered.
void FaxEncodeG4(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                 FaxEncodeState& state);
void FaxEncodeG32D(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                   FaxEncodeState& state);

}  // namespace pictavo
