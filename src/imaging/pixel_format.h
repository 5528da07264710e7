#pragma once

#include <cstdint>

namespace pictavo {

// Values are stable: they are the toolkit's enumeration order.
enum class PixelFormat : uint8_t {
  None = 0,
  pf1g = 1,      // 1 bit, MSB leftmost, 0 = black, 1 = white
  pf8p = 2,      // 8-bit palette index
  pf8g = 3,      // 8-bit gray, 0 = black
  pf16g = 4,     // 16-bit gray
  pf24RGB = 5,   // bytes blue, green, red
  pf32f = 6,     // 32-bit float gray
  pfCMYK = 7,    // bytes C, M, Y, K
  pfRGB48 = 8,   // 3 x 16 bits
  pfCIELab = 9,  // bytes L, a, b
  pf32RGB = 10,  // 4 bytes per pixel
};

int BitsPerPixel(PixelFormat format);

enum class ResampleFilter : uint8_t {
  rfNone,
  rfTriangle,
  rfHermite,
  rfBell,
  rfBSpline,
  rfLanczos3,
  rfMitchell,
  rfNearest,
  rfLinear,
  rfFastLinear,
  rfBilinear,
  rfBicubic,
  rfProjectBW,
  rfProjectWB,
  rfWICNearestNeighbor,
  rfWICLinear,
  rfWICCubic,
  rfWICFant,
};

}  // namespace pictavo
