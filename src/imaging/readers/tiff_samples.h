#pragma once

// TIFF samples of 1 to 16 bits turned into blue, green, red and alpha, a
// row (or a tile's part of one) at a time, so a page needs no copy of its
// own size on the way into the bitmap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictavo {

enum class TiffColour {
  Gray,          // 0 is black
  GrayInverted,  // 0 is white
  Palette,
  Rgb,
  Cmyk,    // ink amounts, 0 is no ink
  Lab,     // CIE L*a*b*, a and b signed
  IccLab,  // CIE L*a*b*, a and b offset by half the range
};

struct TiffSampleLayout {
  TiffColour colour = TiffColour::Gray;
  int bits = 8;                                 // 1 to 16
  int samples = 1;                              // per pixel
  int alphaIndex = -1;                          // the sample holding alpha, -1 none
  bool associated = false;                      // colour stored premultiplied by alpha
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue per index
};

// Colour samples per pixel for a kind of colour.
int ColourSamples(TiffColour colour);

// Reads count samples of bits each, packed from the most significant bit;
// 16-bit samples are in the machine's order, as libtiff hands them out.
void UnpackTiffSamples(const uint8_t* packed, int bits, size_t count, uint16_t* out);

// Converts pixels of unpacked samples to blue, green, red (and alpha when
// alpha is not null).
void ConvertTiffPixels(const TiffSampleLayout& layout, const uint16_t* samples, size_t pixels,
                       uint8_t* bgr, uint8_t* alpha);

// A TIFF colormap's 16-bit entries as 8-bit colours; tables written with
// 8-bit values, as some old writers do, are taken as they are.
std::vector<std::array<uint8_t, 3>> PaletteFromColormap(const uint16_t* red, const uint16_t* green,
                                                        const uint16_t* blue, size_t entries);

}  // namespace pictavo
