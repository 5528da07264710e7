/*
 * Reorders a bitmap's pixels, and those of an alpha channel of the same size, for an orientation
 * code from 2 to 8, reading for each result pixel the source pixel that OrientMap names. OrientOne
 * allocates the result, with sides swapped for codes 5 to 8, and by bits per pixel picks
 * OrientBits for single-bit rows or OrientPixels for whole pixels of 1 to 6 bytes.
 * ApplyOrientation builds both planes before touching the bitmap, so a failure leaves it as it
 * was.
 */
#include <cstring>
#include <memory>

#include "imaging/exif_orientation.h"

namespace pictavo {

namespace {

// Source pixel of result pixel (x, y) for a W x H source stored with the
// given orientation; 5 to 8 swap the sides.
struct OrientMap {
  int orientation;
  int W;
  int H;
  void operator()(int x, int y, int& sx, int& sy) const {
    switch (orientation) {
      case 2:
        sx = W - 1 - x;
        sy = y;
        break;
      case 3:
        sx = W - 1 - x;
        sy = H - 1 - y;
        break;
      case 4:
        sx = x;
        sy = H - 1 - y;
        break;
      case 5:
        sx = y;
        sy = x;
        break;
      // With a 4 x 3 source the result is 3 x 4, and its pixel (0, 0) comes from source (0, 2),
      // the first pixel of the bottom row.
      case 6:
        sx = y;
        sy = H - 1 - x;
        break;
      case 7:
        sx = W - 1 - y;
        sy = H - 1 - x;
        break;
      case 8:
        sx = W - 1 - y;
        sy = x;
        break;
      default:
        sx = x;
        sy = y;
        break;
    }
  }
};

template <size_t kBytes>
void OrientPixels(const Bitmap& src, const OrientMap& map, Bitmap& dst) {
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < dst.Width(); ++x, out += kBytes) {
      int sx, sy;
      map(x, y, sx, sy);
      std::memcpy(out, src.Row(sy) + static_cast<size_t>(sx) * kBytes, kBytes);
    }
  }
}

void OrientBits(const Bitmap& src, const OrientMap& map, Bitmap& dst) {
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* out = dst.Row(y);
    // Bits are only ever set below, so the row, padding included, starts cleared.
    std::memset(out, 0, dst.RowLength());
    for (int x = 0; x < dst.Width(); ++x) {
      int sx, sy;
      map(x, y, sx, sy);
      if (src.Row(sy)[sx >> 3] & (0x80 >> (sx & 7)))
        out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

bool OrientOne(const Bitmap& src, int orientation, Bitmap& dst) {
  const bool swap = orientation >= 5;
  const int W = src.Width();
  const int H = src.Height();
  if (!dst.Allocate(swap ? H : W, swap ? W : H, src.GetPixelFormat())) return false;
  const OrientMap map{orientation, W, H};
  switch (src.BitsPerPixel()) {
    case 1:
      OrientBits(src, map, dst);
      break;
    case 8:
      OrientPixels<1>(src, map, dst);
      break;
    case 16:
      OrientPixels<2>(src, map, dst);
      break;
    case 24:
      OrientPixels<3>(src, map, dst);
      break;
    case 32:
      OrientPixels<4>(src, map, dst);
      break;
    case 48:
      OrientPixels<6>(src, map, dst);
      break;
    default:
      // Layouts with another bit count, such as None at 0, are refused.
      return false;
  }
  return true;
}

}  // namespace

bool ApplyOrientation(Bitmap& bitmap, int orientation) {
  if (orientation < 2 || orientation > 8 || bitmap.IsEmpty()) return true;
  Bitmap result;
  if (!OrientOne(bitmap, orientation, result)) return false;
  std::unique_ptr<Bitmap> alpha;
  const Bitmap* channel = bitmap.AlphaChannelIfAny();
  // A channel of another size is not turned; TakeFrom then replaces it with the result's null
  // channel, so it is dropped.
  if (channel && channel->Width() == bitmap.Width() && channel->Height() == bitmap.Height()) {
    alpha = std::make_unique<Bitmap>();
    if (!OrientOne(*channel, orientation, *alpha)) return false;
  }
  bitmap.TakeFrom(result);
  if (alpha) bitmap.SetAlphaChannel(std::move(alpha));
  return true;
}

}  // namespace pictavo
