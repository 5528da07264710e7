/*
 * Turns a bitmap by any angle. Bitmap::Rotate reduces the angle to whole thousandths of a degree
 * in 0..360 and checks with CanTurn that the layout can be turned. It then hands the pixels, and
 * afterwards a matching alpha channel, to TurnOne, and requires both results to have the same
 * size. TurnOne splits the angle into quarter turns and a rest of at most 45 degrees. A pure
 * quarter turn is an exact copy through QuarterTurn, bilevel images are mapped nearest-neighbour
 * in one pass, and other layouts are quarter-turned first and then turned by the rest with three
 * interpolating shears. TurnedSize fixes the final size beforehand, so the pixels and the alpha
 * channel agree on it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/bitmap.h"

namespace pictavo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reads pixel x of a 1-bit row packed most significant bit first: x = 10 tests bit 0x20 of byte 1.
bool Bit(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

// Source position of result pixel (x, y) after `quarters` counter-clockwise
// quarter turns of a W x H source.
struct QuarterMap {
  int quarters;
  int W;
  int H;
  // Quarters 3, and any other value, take the default branch. Example for quarters 1 on a 4 x 3
  // source: result pixel (0, 0) comes from (3, 0), the source's top-right corner.
  void operator()(int x, int y, int& sx, int& sy) const {
    switch (quarters) {
      case 1:
        sx = W - 1 - y;
        sy = x;
        break;
      case 2:
        sx = W - 1 - x;
        sy = H - 1 - y;
        break;
      default:
        sx = y;
        sy = H - 1 - x;
        break;
    }
  }
};

// Copies whole pixels of kBytes bytes. A quarter turn moves each step along a result row one pixel
// along either a source row or a source column, so the first two pixels of a tile row give a
// constant byte step for the rest of it; for quarters 1 that step is one RowLength. This relies on
// source rows being RowLength() bytes apart from Row(0).
template <size_t kBytes>
void QuarterTurnPixels(const Bitmap& src, const QuarterMap& map, Bitmap& dst) {
  // Tiles keep the column-wise reads of a quarter turn within the cache.
  constexpr int kTile = 64;
  for (int ty = 0; ty < dst.Height(); ty += kTile) {
    for (int tx = 0; tx < dst.Width(); tx += kTile) {
      const int yEnd = std::min(ty + kTile, dst.Height());
      const int xEnd = std::min(tx + kTile, dst.Width());
      for (int y = ty; y < yEnd; ++y) {
        // Walk the source from the tile's first pixel along the row's direction.
        int sx, sy, sx1, sy1;
        map(tx, y, sx, sy);
        map(tx + 1, y, sx1, sy1);
        // The step is negative when the walk runs up a column or leftwards, as quarters 3 does,
        // since sy falls as x rises.
        const ptrdiff_t step = (sy1 - sy) * static_cast<ptrdiff_t>(src.RowLength()) +
                               (sx1 - sx) * static_cast<ptrdiff_t>(kBytes);
        const uint8_t* base = src.Row(0);
        // at is an offset from Row(0) rather than a pointer, so that a negative step can be added
        // to it.
        ptrdiff_t at = (src.Row(sy) - base) + static_cast<ptrdiff_t>(sx) * kBytes;
        uint8_t* out = dst.Row(y) + static_cast<size_t>(tx) * kBytes;
        for (int x = tx; x < xEnd; ++x, at += step, out += kBytes) {
          std::memcpy(out, base + at, kBytes);
        }
      }
    }
  }
}

// Bit-packed quarter turns: each result row is cleared first, because pixels are only ever OR-ed
// in. A half turn reads one source row from its far end; the other turns read one source column
// and pack eight bits into each output byte.
void QuarterTurnBits(const Bitmap& src, int quarters, Bitmap& dst) {
  const int W = src.Width();
  const int H = src.Height();
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src.RowLength());
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* out = dst.Row(y);
    std::memset(out, 0, dst.RowLength());
    if (quarters == 2) {
      const uint8_t* in = src.Row(H - 1 - y);
      for (int x = 0; x < W; ++x) {
        if (Bit(in, W - 1 - x)) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      continue;
    }
    // 90: source column W - 1 - y read top to bottom; 270: column y bottom to top.
    const int sx = quarters == 1 ? W - 1 - y : y;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (sx & 7));
    const uint8_t* base = src.Row(0) + (sx >> 3);
    // For 270 degrees the walk starts at the bottom row and steps upward. at carries across output
    // bytes, so the column is read once from end to end.
    ptrdiff_t at = quarters == 1 ? 0 : (H - 1) * stride;
    const ptrdiff_t step = quarters == 1 ? stride : -stride;
    const int width = dst.Width();
    for (int x0 = 0; x0 < width; x0 += 8) {
      uint8_t byte = 0;
      // The last byte of a row can take fewer than eight pixels, and its unused low bits stay
      // zero.
      const int n = std::min(8, width - x0);
      for (int k = 0; k < n; ++k, at += step) {
        if (base[at] & mask) byte |= static_cast<uint8_t>(0x80 >> k);
      }
      out[x0 >> 3] = byte;
    }
  }
}

// Odd quarter counts swap width and height. The switch then picks between the bit-packing copy and
// the byte copy by bits per pixel; any other depth clears dst and returns false.
bool QuarterTurn(const Bitmap& src, int quarters, Bitmap& dst) {
  const int W = src.Width();
  const int H = src.Height();
  const bool swap = quarters % 2 == 1;
  if (!dst.Allocate(swap ? H : W, swap ? W : H, src.GetPixelFormat())) return false;
  const QuarterMap map{quarters, W, H};
  switch (src.BitsPerPixel()) {
    case 1:
      QuarterTurnBits(src, quarters, dst);
      break;
    case 8:
      QuarterTurnPixels<1>(src, map, dst);
      break;
    case 16:
      QuarterTurnPixels<2>(src, map, dst);
      break;
    case 24:
      QuarterTurnPixels<3>(src, map, dst);
      break;
    case 32:
      QuarterTurnPixels<4>(src, map, dst);
      break;
    case 48:
      QuarterTurnPixels<6>(src, map, dst);
      break;
    default:
      dst.Clear();
      return false;
  }
  return true;
}

// An angle split into counter-clockwise quarter turns (0..3) and a rest in
// -45..45 degrees.
struct SplitAngle {
  int quarters;
  double rest;
};

// Rounds to the nearest quarter turn and brings the count into 0..3 with a double fmod, which also
// handles negative counts. Example: 100 gives q = 1, quarters 1, rest 10; 350 gives q = 4,
// quarters 0, rest -10.
SplitAngle Split(double degrees) {
  const double q = std::nearbyint(degrees / 90.0);
  const int quarters = static_cast<int>(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
  return {quarters, degrees - q * 90.0};
}

// The bounding box of a W x H image turned by the angle; shared by the
// pixel-format routines so that an image and its alpha channel agree.
void TurnedSize(int W, int H, double degrees, int& width, int& height) {
  // This is the bounding box of the quarter-turned size turned by the rest. Example: 100 x 50 at
  // 30 degrees has c = 0.866 and s = 0.5, so width = ceil(86.6 + 25) = 112 and height = ceil(50 +
  // 43.3) = 94. The 1e-6 stops a sum a hair above a whole number from adding a pixel, and neither
  // side drops below 1.
  const SplitAngle split = Split(degrees);
  const int w = split.quarters % 2 ? H : W;
  const int h = split.quarters % 2 ? W : H;
  const double c = std::fabs(std::cos(split.rest * kPi / 180.0));
  const double s = std::fabs(std::sin(split.rest * kPi / 180.0));
  width = std::max(1, static_cast<int>(std::ceil(w * c + h * s - 1e-6)));
  height = std::max(1, static_cast<int>(std::ceil(w * s + h * c - 1e-6)));
}

// Fill bytes for the uncovered area.
std::vector<uint8_t> FillBytes(const Bitmap& bitmap, uint32_t background) {
  // background holds red in the low byte, then green, then blue. An alpha channel gets 255 and one
  // byte per pixel gets the weighted grey of the colour (pure red gives 77). Wider pixels get
  // blue, green and red in their first three bytes and zero in the rest.
  const uint8_t red = background & 0xff;
  const uint8_t green = (background >> 8) & 0xff;
  const uint8_t blue = (background >> 16) & 0xff;
  const int bytes = bitmap.BitsPerPixel() / 8;
  if (bitmap.IsAlphaChannel()) return std::vector<uint8_t>(1, 255);  // the fill stays visible
  if (bytes == 1) {
    return {static_cast<uint8_t>((red * 77 + green * 150 + blue * 29 + 128) >> 8)};
  }
  std::vector<uint8_t> fill(static_cast<size_t>(bytes), 0);
  fill[0] = blue;
  fill[1] = green;
  fill[2] = red;
  return fill;
}

// Per-line shift of a shear: result index i samples source position
// i + whole + fraction / 256.
struct Shift {
  int whole;
  int fraction;  // 0..255
};

// Splits an offset into whole pixels and 1/256 parts. Example: -2.3 gives whole -3 and fraction
// lround(0.7 * 256) = 179. For 1.999 the fraction rounds to 256, which carries into whole 2 and
// fraction 0, so the fraction stays in 0..255.
Shift MakeShift(double offset) {
  double whole = std::floor(offset);
  int fraction = static_cast<int>(std::lround((offset - whole) * 256.0));
  if (fraction == 256) {
    whole += 1;
    fraction = 0;
  }
  return {static_cast<int>(whole), fraction};
}

// Mixes t/256 of b into a, rounded: t = 0 returns a exactly and t = 128 gives the rounded mean.
inline uint8_t Blend(uint8_t a, uint8_t b, int t) {
  return static_cast<uint8_t>((a * (256 - t) + b * t + 128) >> 8);
}

// One x shear: result row y samples the source row at x + shift(v), v the
// row's offset from the centre. Samples outside the source take the fill.
bool ShearX(const Bitmap& src, int width, int height, double factor,
            const std::vector<uint8_t>& fill, Bitmap& dst) {
  if (!dst.Allocate(width, height, src.GetPixelFormat())) return false;
  const int bytes = static_cast<int>(fill.size());
  const double rowOffset = (src.Height() - height) / 2.0;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dst.Row(y);
    const double v = y + 0.5 - height / 2.0;
    const int sy = static_cast<int>(std::floor(y + rowOffset));
    // The source row for result row y is y + rowOffset. When the heights differ by an odd count
    // this value is never whole, so every row takes the fill.
    const bool rowInside = sy >= 0 && sy < src.Height() && y + rowOffset == sy;
    // The shift centres the result on the source and adds -factor times the row's distance v from
    // the centre, so rows above and below the centre move in opposite directions.
    const Shift shift = MakeShift((src.Width() - width) / 2.0 - factor * v);
    const uint8_t* in = rowInside ? src.Row(sy) : nullptr;
    for (int x = 0; x < width; ++x) {
      const int i0 = x + shift.whole;
      for (int ch = 0; ch < bytes; ++ch) {
        // Each channel blends source pixels i0 and i0 + 1 by the fraction, and the fill stands in
        // for any index outside the row.
        const uint8_t a = (in && i0 >= 0 && i0 < src.Width()) ? in[i0 * bytes + ch] : fill[ch];
        const uint8_t b =
            (in && i0 + 1 >= 0 && i0 + 1 < src.Width()) ? in[(i0 + 1) * bytes + ch] : fill[ch];
        out[x * bytes + ch] = Blend(a, b, shift.fraction);
      }
    }
  }
  return true;
}

// One y shear: column x samples the source column at y + shift(u).
bool ShearY(const Bitmap& src, int width, int height, double factor,
            const std::vector<uint8_t>& fill, Bitmap& dst) {
  if (!dst.Allocate(width, height, src.GetPixelFormat())) return false;
  const int bytes = static_cast<int>(fill.size());
  const double colOffset = (src.Width() - width) / 2.0;
  // Shifts and source columns depend only on x, so they are computed once for all rows. A column
  // that falls between source columns or outside them is marked -1 and takes the fill.
  std::vector<Shift> shifts(static_cast<size_t>(width));
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double u = x + 0.5 - width / 2.0;
    shifts[static_cast<size_t>(x)] = MakeShift((src.Height() - height) / 2.0 - factor * u);
    const int sx = static_cast<int>(std::floor(x + colOffset));
    columns[static_cast<size_t>(x)] =
        (sx >= 0 && sx < src.Width() && x + colOffset == sx) ? sx : -1;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < width; ++x) {
      const Shift& shift = shifts[static_cast<size_t>(x)];
      const int sx = columns[static_cast<size_t>(x)];
      // Each channel blends source rows j0 and j0 + 1 of the same column, with the fill standing
      // in for rows outside the source.
      const int j0 = y + shift.whole;
      const uint8_t* a =
          (sx >= 0 && j0 >= 0 && j0 < src.Height()) ? src.Row(j0) + sx * bytes : fill.data();
      const uint8_t* b = (sx >= 0 && j0 + 1 >= 0 && j0 + 1 < src.Height())
                             ? src.Row(j0 + 1) + sx * bytes
                             : fill.data();
      for (int ch = 0; ch < bytes; ++ch) out[x * bytes + ch] = Blend(a[ch], b[ch], shift.fraction);
    }
  }
  return true;
}

// Turns an image of 8-bit channels by rest degrees (-45..45) with three
// interpolating shears: x by tan(rest/2), y by -sin(rest), x again.
bool ShearRotate(const Bitmap& src, double rest, int width, int height,
                 const std::vector<uint8_t>& fill, Bitmap& dst) {
  const double theta = rest * kPi / 180.0;
  const double alpha = std::tan(theta / 2);
  const double beta = -std::sin(theta);
  // The stage sizes leave room for the sheared content plus two pixels. Example at 30 degrees on
  // 100 x 50: alpha = tan 15 = 0.268, so w1 = 100 + 14 + 2 = 116; beta = -0.5, so h2 = 50 + 58 + 2
  // = 110.
  const int w1 = src.Width() + static_cast<int>(std::ceil(std::fabs(alpha) * src.Height())) + 2;
  int h2 = src.Height() + static_cast<int>(std::ceil(std::fabs(beta) * w1)) + 2;
  h2 = std::max(h2, height);
  // With an odd difference, every row of the last x shear would fall between two rows of the
  // second stage and be filled.
  h2 += (h2 - height) & 1;  // whole rows between the last two stages' centres
  Bitmap first;
  if (!ShearX(src, w1, src.Height(), alpha, fill, first)) return false;
  Bitmap second;
  if (!ShearY(first, w1, h2, beta, fill, second)) return false;
  // Releasing the first stage here means only the second stage and dst are held during the last
  // shear.
  first.Clear();
  return ShearX(second, width, height, alpha, fill, dst);
}

// Nearest-neighbour inverse mapping for bilevel images.
bool MapBits(const Bitmap& src, double degrees, int width, int height, bool white, Bitmap& dst) {
  // Each result pixel's offset (u, v) from the result centre is turned back by the angle around
  // the source centre, and the bit under it is read. Positions outside the source take `white`.
  // The result is always pf1g.
  if (!dst.Allocate(width, height, PixelFormat::pf1g)) return false;
  const double theta = degrees * kPi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dst.Row(y);
    std::memset(out, 0, dst.RowLength());
    const double v = y + 0.5 - height / 2.0;
    for (int x = 0; x < width; ++x) {
      const double u = x + 0.5 - width / 2.0;
      const double sx = std::floor(c * u - s * v + src.Width() / 2.0);
      const double sy = std::floor(s * u + c * v + src.Height() / 2.0);
      bool on = white;
      if (sx >= 0 && sx < src.Width() && sy >= 0 && sy < src.Height()) {
        on = Bit(src.Row(static_cast<int>(sy)), static_cast<int>(sx));
      }
      if (on) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return true;
}

bool CanTurn(PixelFormat format, double degrees) {
  // A quarter turn only copies pixels, so it takes 1-bit or whole-byte layouts; other angles need
  // one of the layouts listed below.
  if (Split(degrees).rest == 0) return BitsPerPixel(format) == 1 || BitsPerPixel(format) % 8 == 0;
  switch (format) {
    case PixelFormat::pf1g:
    case PixelFormat::pf8g:
    case PixelFormat::pf24RGB:
    case PixelFormat::pf32RGB:
    case PixelFormat::pfCMYK:
      return true;
    default:
      return false;  // no interpolation for these layouts
  }
}

// Turns src by degrees (0 < degrees < 360); false when memory runs out.
bool TurnOne(const Bitmap& src, double degrees, uint32_t background, Bitmap& dst) {
  // A bilevel image is mapped in one pass by the full angle. Other layouts are quarter-turned into
  // a temporary and then sheared by the rest. Either way the size comes from the full angle first.
  const SplitAngle split = Split(degrees);
  if (split.rest == 0) return QuarterTurn(src, split.quarters, dst);
  int width, height;
  TurnedSize(src.Width(), src.Height(), degrees, width, height);
  if (src.GetPixelFormat() == PixelFormat::pf1g) {
    // The fill counts as set only when the red, green and blue bytes are all nonzero.
    const bool white = (background & 0xff) && (background & 0xff00) && (background & 0xff0000);
    return MapBits(src, degrees, width, height, white, dst);
  }
  const Bitmap* source = &src;
  Bitmap turned;
  if (split.quarters != 0) {
    if (!QuarterTurn(src, split.quarters, turned)) return false;
    source = &turned;
  }
  // FillBytes reads the layout and the alpha flag from src itself.
  return ShearRotate(*source, split.rest, width, height, FillBytes(src, background), dst);
}

}  // namespace

BitmapStatus Bitmap::Rotate(double angle, uint32_t background) {
  // Zero and non-finite angles, as well as empty bitmaps, return Done and leave the bitmap
  // unchanged.
  if (angle == 0 || IsEmpty() || !std::isfinite(angle)) return BitmapStatus::Done;
  // Reduced modulo 360 at a resolution of 1/1000 degree.
  long long milli = std::llround(std::fmod(angle, 360.0) * 1000.0) % 360000;
  // Example: -90 gives -90000, moved up to 270000, a 270 degree turn. 720.0004 rounds to 0 and is
  // left alone.
  if (milli < 0) milli += 360000;
  if (milli == 0) return BitmapStatus::Done;
  const double degrees = milli / 1000.0;

  // An unsupported layout also returns Done without turning.
  if (!CanTurn(m_format, degrees)) return BitmapStatus::Done;

  Bitmap result;
  // On a failed turn this bitmap is cleared and OutOfMemory is returned.
  if (!TurnOne(*this, degrees, background, result)) {
    Clear();
    return BitmapStatus::OutOfMemory;
  }
  std::unique_ptr<Bitmap> alpha;
  // A channel that does not fit the pixels cannot be turned with them.
  if (m_alpha && m_alpha->Width() == m_width && m_alpha->Height() == m_height) {
    alpha = std::make_unique<Bitmap>();
    // The flag makes FillBytes fill the uncovered alpha with 255.
    alpha->m_isAlphaChannel = true;
    // An alpha result whose size differs from the pixels is handled like a failed turn.
    if (!TurnOne(*m_alpha, degrees, background, *alpha) || alpha->Width() != result.Width() ||
        alpha->Height() != result.Height()) {
      Clear();
      return BitmapStatus::OutOfMemory;
    }
  }
  // This bitmap's contents are replaced only after the pixels and any alpha channel have both
  // turned.
  TakeFrom(result);
  if (alpha) SetAlphaChannel(std::move(alpha));
  return BitmapStatus::Done;
}

}  // namespace pictavo
