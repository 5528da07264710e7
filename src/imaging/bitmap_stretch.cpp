/*
 * Draws a rectangle of one bitmap, scaled, into a rectangle of another. StretchInto clips the
 * source rectangle to this bitmap and copies it with CopyRect, taking the alpha channel along when
 * its size matches. It resamples the copy to the full size of the destination rectangle and writes
 * only the part of that rectangle inside the destination bitmap. When the formats differ, the copy
 * is converted to 24-bit colour and then reduced to grey or one bit as the target needs. Colour
 * and grey are blended over the existing pixels by the copied alpha.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/bitmap.h"
#include "imaging/bitmap_internal.h"

namespace pictavo {

namespace {

// Clamps a to 0..width by 0..height. A rectangle outside that range comes back with a non-positive
// width or height, which callers test.
Rect Intersect(const Rect& a, int width, int height) {
  return {std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, width),
          std::min(a.bottom, height)};
}

// Copies a rectangle that lies inside src into a new bitmap of its size.
bool CopyRect(const Bitmap& src, const Rect& r, Bitmap& out) {
  if (!out.Allocate(r.Width(), r.Height(), src.GetPixelFormat())) return false;
  const int bits = src.BitsPerPixel();
  for (int y = 0; y < r.Height(); ++y) {
    const uint8_t* in = src.Row(r.top + y);
    uint8_t* row = out.Row(y);
    // 1-bit rows start cleared because the loop only sets bits.
    if (bits == 1) {
      std::memset(row, 0, out.RowLength());
      for (int x = 0; x < r.Width(); ++x) {
        const int sx = r.left + x;
        if (in[sx >> 3] & (0x80 >> (sx & 7))) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    } else {
      const size_t bytes = static_cast<size_t>(bits / 8);
      std::memcpy(row, in + r.left * bytes, r.Width() * bytes);
    }
  }
  if (const Bitmap* alpha = src.AlphaChannelIfAny()) {
    // An alpha channel of another size is not copied.
    if (alpha->Width() == src.Width() && alpha->Height() == src.Height()) {
      auto part = std::make_unique<Bitmap>();
      if (!CopyRect(*alpha, r, *part)) return false;
      out.SetAlphaChannel(std::move(part));
    }
  }
  return true;
}

// The flatten rule is exact for opaque pixels only over white: an opaque
// pixel replaces what is under it.
uint8_t Over(uint8_t value, uint8_t background, uint8_t alpha) {
  return alpha == 255 ? value : BlendOver(value, background, alpha);
}

// The weights 77, 150 and 29 sum to 256, so white (255, 255, 255) stays 255.
uint8_t Gray(const uint8_t* bgr) {
  return static_cast<uint8_t>((bgr[2] * 77 + bgr[1] * 150 + bgr[0] * 29 + 128) >> 8);
}

}  // namespace

void Bitmap::StretchInto(Bitmap& destination, const Rect& dest, const Rect& source,
                         ResampleFilter filter) const {
  if (dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0) {
    return;
  }
  // Drawing a bitmap into itself does nothing.
  if (IsEmpty() || destination.IsEmpty() || &destination == this) return;
  const Rect clipped = Intersect(source, m_width, m_height);
  if (clipped.Width() <= 0 || clipped.Height() <= 0) return;
  const Rect target = Intersect(dest, destination.Width(), destination.Height());
  if (target.Width() <= 0 || target.Height() <= 0) return;

  Bitmap scaled;
  if (!CopyRect(*this, clipped, scaled)) return;
  // The clipped part is stretched over the whole dest rectangle, and a resample that does not
  // reach that size ends the call.
  scaled.Resample(dest.Width(), dest.Height(), false, false, filter);
  if (scaled.Width() != dest.Width() || scaled.Height() != dest.Height()) return;
  const PixelFormat format = destination.GetPixelFormat();
  if (scaled.GetPixelFormat() != format) {
    const bool colourTarget = format == PixelFormat::pf24RGB || format == PixelFormat::pf8g ||
                              format == PixelFormat::pf1g;
    if (!colourTarget || !scaled.SetPixelFormat(PixelFormat::pf24RGB)) return;
  }
  const Bitmap* alpha = scaled.AlphaChannelIfAny();
  for (int y = target.top; y < target.bottom; ++y) {
    // The copy is indexed from dest's corner, so parts of dest that fall outside the target are
    // skipped, not shifted.
    const uint8_t* in = scaled.Row(y - dest.top);
    const uint8_t* a = alpha ? alpha->Row(y - dest.top) : nullptr;
    uint8_t* out = destination.Row(y);
    for (int x = target.left; x < target.right; ++x) {
      const int sx = x - dest.left;
      const uint8_t opacity = a ? a[sx] : 255;
      switch (format) {
        case PixelFormat::pf24RGB:
          for (int ch = 0; ch < 3; ++ch) {
            out[3 * x + ch] = Over(in[3 * sx + ch], out[3 * x + ch], opacity);
          }
          break;
        case PixelFormat::pf8g: {
          const uint8_t v =
              scaled.GetPixelFormat() == PixelFormat::pf8g ? in[sx] : Gray(in + 3 * sx);
          out[x] = Over(v, out[x], opacity);
          break;
        }
        case PixelFormat::pf1g: {
          // A bilevel copy is taken bit for bit, without opacity. A colour copy is blended over
          // the existing bit, read as 0 or 255, and the bit is set from 128 up.
          bool on;
          if (scaled.GetPixelFormat() == PixelFormat::pf1g) {
            on = (in[sx >> 3] & (0x80 >> (sx & 7))) != 0;
          } else {
            const uint8_t back = (out[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            on = Over(Gray(in + 3 * sx), back, opacity) >= 128;
          }
          const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
          out[x >> 3] = on ? (out[x >> 3] | mask) : (out[x >> 3] & ~mask);
          break;
        }
        // This case is reached only when the formats match: whole pixels are copied and the alpha
        // channel is ignored.
        default: {
          const size_t bytes = static_cast<size_t>(destination.BitsPerPixel() / 8);
          std::memcpy(out + x * bytes, in + sx * bytes, bytes);
          break;
        }
      }
    }
  }
}

}  // namespace pictavo
