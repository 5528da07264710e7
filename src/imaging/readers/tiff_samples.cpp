/*
 * Turns TIFF sample data into 8-bit blue, green, red and alpha in two stages. First,
 * UnpackLayoutSamples (or UnpackTiffSamples for 1 to 16 bits) spreads packed bytes into one 16-bit
 * level per sample. Then ConvertTiffPixels maps each pixel's levels according to its colour kind.
 * 32-bit samples are read as integers or floats by WideValue and spread over the layout's
 * low..high, a range a caller can gather beforehand with WidenSampleRange. Lab pixels go through
 * an sRGB encoding table built on first use, and palettes from PaletteFromColormap are stored red,
 * green, blue and reversed when written out.
 */
#include "imaging/readers/tiff_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pictavo {
namespace {

// Rescales 0..max to 0..255 with rounding, clamping values above max first; for a 4-bit sample,
// max 15, value 8 gives (2040 + 7) / 15 = 136.
uint8_t To8(uint32_t value, uint32_t max) {
  if (max == 255) return static_cast<uint8_t>(value);
  return static_cast<uint8_t>((std::min(value, max) * 255 + max / 2) / max);
}

// Undoes premultiplication with rounding, capped at 255 where colour exceeds its alpha; fully
// transparent pixels get 0. Value 64 at alpha 128 gives (16320 + 64) / 128 = 128.
uint8_t Unpremultiply(uint8_t value, uint8_t alpha) {
  if (alpha == 255) return value;
  if (alpha == 0) return 0;
  return static_cast<uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// Linear light to sRGB levels through a table fine enough to stay within
// a level near black.
class SrgbEncoder {
 public:
  // Fills the table with the sRGB transfer curve: linear at or below 0.0031308, the 1/2.4 power
  // curve above it, each entry rounded to a level.
  SrgbEncoder() {
    for (int i = 0; i < kSteps; ++i) {
      const double linear = static_cast<double>(i) / (kSteps - 1);
      const double encoded =
          linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
      m_levels[i] = static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
    }
  }
  uint8_t operator()(double linear) const {
    const double clamped = std::clamp(linear, 0.0, 1.0);
    // Picks the nearest of the 16384 entries, so input outside 0..1, as out-of-gamut Lab gives,
    // lands on the first or last level.
    return m_levels[static_cast<size_t>(std::lround(clamped * (kSteps - 1)))];
  }

 private:
  static constexpr int kSteps = 16384;
  std::array<uint8_t, kSteps> m_levels{};
};

// CIE L*a*b* relative to D50, the white that TIFF Lab is written against
// (Adobe's note on the format), to sRGB through the Bradford-adapted matrix.
void LabToBgr(double l, double a, double b, uint8_t* bgr) {
  // Built on the first call and shared by all later ones.
  static const SrgbEncoder encode;
  constexpr double kEpsilon = 216.0 / 24389, kKappa = 24389.0 / 27;
  const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const auto inverse = [&](double f) {
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (116 * f - 16) / kKappa;
  };
  // Scaling by the D50 white's X and Z makes L 100 with a and b at 0 come out as about 1 in every
  // channel after the matrix, hence white.
  const double x = 0.96422 * inverse(fx);
  // Y comes from L directly: the cube only above L 8 (kKappa times kEpsilon), the linear part
  // below it.
  const double y = l > kKappa * kEpsilon ? fy * fy * fy : l / kKappa;
  const double z = 0.82521 * inverse(fz);
  bgr[2] = encode(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
  bgr[1] = encode(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
  bgr[0] = encode(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

// Reads sample i as four bytes and reinterprets them by the layout's kind: signed through int32_t,
// floats by copying the bits into a float, unsigned as they are.
double WideValue(const TiffSampleLayout& layout, const uint8_t* packed, size_t i) {
  uint32_t raw;
  std::memcpy(&raw, packed + 4 * i, 4);  // libtiff hands them out in the machine's order
  switch (layout.kind) {
    case TiffSampleKind::Signed:
      return static_cast<int32_t>(raw);
    case TiffSampleKind::Float: {
      float value;
      std::memcpy(&value, &raw, 4);
      return value;
    }
    case TiffSampleKind::Unsigned:
      break;
  }
  return raw;
}

uint16_t ToLevel(double value, double low, double high) {
  if (!(value > low)) return 0;  // NaN too
  if (value >= high) return 65535;
  // Spreads low..high linearly over 0..65535; with low 0 and high 1, 0.5 rounds to 32768.
  return static_cast<uint16_t>(std::lround((value - low) / (high - low) * 65535));
}

}  // namespace

bool IsWide(const TiffSampleLayout& layout) { return layout.bits == 32; }

void UnpackLayoutSamples(const TiffSampleLayout& layout, const uint8_t* packed, size_t count,
                         uint16_t* out) {
  // Samples of 1 to 16 bits already have levels of their own.
  if (!IsWide(layout)) {
    UnpackTiffSamples(packed, layout.bits, count, out);
    return;
  }
  const size_t n = static_cast<size_t>(layout.samples);
  for (size_t i = 0; i < count; ++i) {
    // The channel of sample i is i modulo samples per pixel, so count counts samples, not pixels,
    // and packed must start on a pixel; float alpha is read over 0..1 rather than the colour
    // range.
    const bool floatAlpha =
        layout.kind == TiffSampleKind::Float && static_cast<int>(i % n) == layout.alphaIndex;
    out[i] = floatAlpha ? ToLevel(WideValue(layout, packed, i), 0, 1)
                        : ToLevel(WideValue(layout, packed, i), layout.low, layout.high);
  }
}

// Only ever moves low down and high up, so calls row after row gather a whole page's range; every
// sample is read as 32 bits, so it suits wide layouts only.
void WidenSampleRange(const TiffSampleLayout& layout, const uint8_t* packed, size_t count,
                      double& low, double& high) {
  const size_t n = static_cast<size_t>(layout.samples);
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i % n) == layout.alphaIndex) continue;
    const double value = WideValue(layout, packed, i);
    if (!std::isfinite(value)) continue;
    low = std::min(low, value);
    high = std::max(high, value);
  }
}

int ColourSamples(TiffColour colour) {
  switch (colour) {
    case TiffColour::Gray:
    case TiffColour::GrayInverted:
    case TiffColour::Palette:
      return 1;
    case TiffColour::Rgb:
    case TiffColour::Lab:
    case TiffColour::IccLab:
      return 3;
    case TiffColour::Cmyk:
      return 4;
  }
  // Reached only for a value outside the listed colours.
  return 1;
}

void UnpackTiffSamples(const uint8_t* packed, int bits, size_t count, uint16_t* out) {
  // 8-bit samples widen one byte to one level; 16-bit ones are copied as they are.
  if (bits == 8) {
    std::copy(packed, packed + count, out);
    return;
  }
  if (bits == 16) {
    std::memcpy(out, packed, count * 2);
    return;
  }
  // Other widths are read from the most significant bit, across byte boundaries with no padding
  // between samples: at 4 bits the first sample is the high half of byte 0 and the second its low
  // half, and a 12-bit sample takes all of byte 0 and the high half of byte 1.
  size_t bit = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    for (int left = bits; left > 0;) {
      // Bits still unread in the current byte; take is as many of them as this sample still needs.
      const int inByte = 8 - static_cast<int>(bit & 7);
      const int take = std::min(left, inByte);
      const uint32_t chunk = (packed[bit >> 3] >> (inByte - take)) & ((1u << take) - 1);
      v = (v << take) | chunk;
      left -= take;
      bit += take;
    }
    out[i] = static_cast<uint16_t>(v);
  }
}

void ConvertTiffPixels(const TiffSampleLayout& layout, const uint16_t* samples, size_t pixels,
                       uint8_t* bgr, uint8_t* alpha) {
  // Wide samples arrive as 16-bit levels from UnpackLayoutSamples, so their maximum is 65535.
  const uint32_t max = IsWide(layout) ? 65535 : (1u << layout.bits) - 1;
  const int n = layout.samples;
  // Samples advance by the full samples per pixel, alpha and any extra samples included.
  for (size_t i = 0; i < pixels; ++i, samples += n, bgr += 3) {
    const uint8_t a = layout.alphaIndex >= 0 ? To8(samples[layout.alphaIndex], max) : 255;
    if (alpha) alpha[i] = a;
    // Associated colour was multiplied by alpha when it was written.
    const auto level = [&](int c) {
      const uint8_t v = To8(samples[c], max);
      return layout.associated ? Unpremultiply(v, a) : v;
    };
    switch (layout.colour) {
      case TiffColour::Gray:
        bgr[0] = bgr[1] = bgr[2] = level(0);
        break;
      case TiffColour::GrayInverted:
        bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(255 - level(0));
        break;
      case TiffColour::Palette: {
        // The raw sample is the index, not rescaled by max; an index beyond the palette gives
        // black.
        const size_t index = samples[0];
        if (index < layout.palette.size()) {
          const auto& c = layout.palette[index];
          bgr[0] = c[2];
          bgr[1] = c[1];
          bgr[2] = c[0];
        } else {
          bgr[0] = bgr[1] = bgr[2] = 0;
        }
        break;
      }
      case TiffColour::Rgb:
        bgr[0] = level(2);
        bgr[1] = level(1);
        bgr[2] = level(0);
        break;
      case TiffColour::Cmyk: {
        // Each colour is what its ink leaves times what black leaves, rounded: with no cyan and
        // black at 128, white is 127 and red is (255 * 127 + 127) / 255 = 127.
        const int white = 255 - level(3);
        bgr[0] = static_cast<uint8_t>(((255 - level(2)) * white + 127) / 255);
        bgr[1] = static_cast<uint8_t>(((255 - level(1)) * white + 127) / 255);
        bgr[2] = static_cast<uint8_t>(((255 - level(0)) * white + 127) / 255);
        break;
      }
      case TiffColour::Lab:
      case TiffColour::IccLab: {
        // L is spread over 0..100 and a and b are scaled so the sample range maps to 256 steps, 1
        // per level at 8 bits and 1/256 at 16. An 8-bit a of 200 becomes 200 - 256 = -56 as Lab
        // but 200 - 128 = 72 as IccLab.
        const double range = max + 1.0;
        const double l = samples[0] * 100.0 / max;
        double a = samples[1], b = samples[2];
        if (layout.colour == TiffColour::Lab) {
          // Two's complement in the sample's width.
          if (a >= range / 2) a -= range;
          if (b >= range / 2) b -= range;
        } else {
          a -= range / 2;
          b -= range / 2;
        }
        const double scale = 256.0 / range;
        LabToBgr(l, a * scale, b * scale, bgr);
        break;
      }
    }
  }
}

std::vector<std::array<uint8_t, 3>> PaletteFromColormap(const uint16_t* red, const uint16_t* green,
                                                        const uint16_t* blue, size_t entries) {
  // A table counts as 8-bit only when every entry of all three channels is below 256; the scan
  // stops at the first that is not.
  bool eightBit = true;
  for (size_t i = 0; i < entries && eightBit; ++i)
    eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  std::vector<std::array<uint8_t, 3>> palette(entries);
  for (size_t i = 0; i < entries; ++i) {
    const auto level = [&](uint16_t v) {
      // 16-bit entries round to the nearest 8-bit level: 32768 gives 128 and 65535 gives 255.
      return eightBit ? static_cast<uint8_t>(v) : To8(v, 65535);
    };
    palette[i] = {level(red[i]), level(green[i]), level(blue[i])};
  }
  return palette;
}

}  // namespace pictavo
