#pragma once

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pictavo {

// libjpeg's DCT method for the JpegDctMethod code: 0 accurate integer,
// 1 fast integer, 2 floating point (anything else: accurate integer).
inline J_DCT_METHOD JpegDctMethodFor(uint8_t code) {
  switch (code) {
    case 1:
      return JDCT_IFAST;
    case 2:
      return JDCT_FLOAT;
    default:
      return JDCT_ISLOW;
  }
}

}  // namespace pictavo
