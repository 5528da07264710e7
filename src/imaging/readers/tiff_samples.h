#pragma once

// TIFF samples of 1 to 16 bits, or 32-bit integers and floats, turned into
// blue, green, red and alpha, a row (or a tile's part of one) at a time, so
// a page needs no copy of its own size on the way into the bitmap.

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

enum class TiffSampleKind { Unsigned, Signed, Float };

struct TiffSampleLayout {
  TiffColour colour = TiffColour::Gray;
  int bits = 8;  // 1 to 16, or 32
  // 32-bit samples have no levels of their own: low..high of their values
  // is spread over 16-bit levels.
  TiffSampleKind kind = TiffSampleKind::Unsigned;
  double low = 0;
  double high = 1;
  bool rangeKnown = false;                      // stated by the file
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

bool IsWide(const TiffSampleLayout& layout);

// UnpackTiffSamples for any layout: 32-bit samples come out as 16-bit
// levels of low..high (alpha of floats as 0..1), NaN as low.
void UnpackLayoutSamples(const TiffSampleLayout& layout, const uint8_t* packed, size_t count,
                         uint16_t* out);

// Widens low..high (starting empty: low > high) to the finite colour
// values of count 32-bit samples, alpha left out.
void WidenSampleRange(const TiffSampleLayout& layout, const uint8_t* packed, size_t count,
                      double& low, double& high);

// Converts pixels of unpacked samples to blue, green, red (and alpha when
// alpha is not null).
void ConvertTiffPixels(const TiffSampleLayout& layout, const uint16_t* samples, size_t pixels,
                       uint8_t* bgr, uint8_t* alpha);

// A TIFF colormap's 16-bit entries as 8-bit colours; tables written with
// 8-bit values, as some old writers do, are taken as they are.
std::vector<std::array<uint8_t, 3>> PaletteFromColormap(const uint16_t* red, const uint16_t* green,
                                                        const uint16_t* blue, size_t entries);

}  // namespace pictavo
