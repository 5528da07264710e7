#pragma once

#include <cstdint>
#include <vector>

namespace pictavo {

// The soft halo a frameless window casts: a picture 16 pixels larger than
// the window on every side, transparent under the window's shape and fading
// out over a few pixels around it.

inline constexpr int kShadowBorder = 16;

// i * j / 255 (integer division), looked up in a table made once.
uint8_t MulDiv255(uint8_t i, uint8_t j);

// One blur pass over a gray plane of width x height bytes, row by row from
// the top and left to right: each value becomes the mean (rounded down) of
// the four values d pixels away diagonally, coordinates limited to the
// plane. It works in place, so rows above already hold this pass's results.
void BlurPassInPlace(std::vector<uint8_t>& plane, int width, int height, int d);

struct ShadowHalo {
  int Width = 0;
  int Height = 0;
  // Premultiplied blue, green, red, alpha bytes, rows of Width * 4 bytes.
  std::vector<uint8_t> Pixels;
};

// shape holds formWidth x formHeight bytes, non-zero inside the window's
// shape; an empty shape stands for the whole rectangle. colour is 0x00BBGGRR.
// A window of no size gives an empty halo.
ShadowHalo BuildShadowHalo(int formWidth, int formHeight, const std::vector<uint8_t>& shape,
                           uint32_t colour);

// Colours an existing halo anew, keeping its alpha.
void RecolourShadowHalo(ShadowHalo& halo, uint32_t colour);

}  // namespace pictavo
