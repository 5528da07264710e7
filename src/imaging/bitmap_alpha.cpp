/*
 * Lays a pf24RGB bitmap over a solid background colour by its pf8g alpha channel with fixed-point,
 * floor-rounded blending, then drops the channel.
 */
#include "imaging/bitmap.h"
#include "imaging/bitmap_internal.h"

namespace pictavo {

namespace {

// x >> 18 rounding towards minus infinity, without relying on how the
// compiler shifts negative numbers.
inline int FloorShift18(int x) { return x >= 0 ? x >> 18 : -((-x + (1 << 18) - 1) >> 18); }

}  // namespace

uint8_t BlendOver(uint8_t value, uint8_t background, uint8_t alpha) {
  // Multiplying by 1024 and shifting by 18 divides by 256: value 0 over background 255 at alpha
  // 128 gives floor(-127.5) = -128, and 255 + (-128 & 0xff) wraps in uint8_t to 127.
  const int shifted = FloorShift18((value - background) * (alpha * 1024));
  return static_cast<uint8_t>(background + (shifted & 0xff));
}

void Bitmap::FlattenAlpha(bool merge, uint32_t background) {
  if (m_isAlphaChannel || !m_alpha) return;
  const Bitmap& alpha = *m_alpha;
  const bool matching = alpha.GetPixelFormat() == PixelFormat::pf8g && alpha.Width() == m_width &&
                        alpha.Height() == m_height;
  if (merge && m_format == PixelFormat::pf24RGB && matching && !IsEmpty()) {
    // Bits 16 to 23 of background go to the first byte of each pixel and the low byte to the
    // third.
    const uint8_t back[3] = {static_cast<uint8_t>((background >> 16) & 0xff),
                             static_cast<uint8_t>((background >> 8) & 0xff),
                             static_cast<uint8_t>(background & 0xff)};
    for (int y = 0; y < m_height; ++y) {
      uint8_t* row = Row(y);
      const uint8_t* a = alpha.Row(y);
      for (int x = 0; x < m_width; ++x) {
        for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] = BlendOver(row[3 * x + ch], back[ch], a[x]);
      }
    }
  }
  m_alpha.reset();
}

}  // namespace pictavo
