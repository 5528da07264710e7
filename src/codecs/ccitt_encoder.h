#pragma once

#include <cstdint>
#include <vector>

#include "codecs/byte_sink.h"

namespace pictavo {

// Running state of one image's fax encoding; never shared between images.
// The reference line is kept as its changing elements (pixel positions where
// the colour flips, starting from white), which is all two-dimensional coding
// needs from it.
struct FaxEncodeState {
  std::vector<int> ReferenceLine;  // changing elements plus end markers; empty before the first row
  bool HasReference = false;
  int Width = 0;          // of the rows seen so far
  int CarryBits = 0;      // pending bits not yet written, 0..7
  uint8_t CarryByte = 0;  // holds them, most significant first

  // Work buffers reused from row to row.
  std::vector<int> CodingLine;
  std::vector<uint8_t> RowCopy;
};

// Rows are pf1g: width pixels, most significant bit first, 1 = white in the
// picture. For coding, bit 0 is white and bit 1 black, so that a decoder with
// BlackIs1 gives back the bits unchanged. Only (width + 7) / 8 bytes are read.
// fillOrder 1 = most significant bit first, 2 = least significant first.
// One call per row, then one end call with row null (width is then ignored).
// abort is set (never cleared) when the sink takes fewer bytes than offered.
// A row whose width differs from the earlier rows' throws std::logic_error.
void FaxEncodeG4(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                 FaxEncodeState& state);
void FaxEncodeG32D(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                   FaxEncodeState& state);

}  // namespace pictavo
