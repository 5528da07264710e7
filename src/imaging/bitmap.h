#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/cancel_token.h"
#include "imaging/pixel_format.h"

namespace pictavo {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// How an operation that makes a new pixel store ended.
enum class BitmapStatus : uint8_t {
  Done,         // also when there was nothing to do
  OutOfMemory,  // the bitmap is empty
  Cancelled,    // the bitmap is unchanged
};

// The in-memory raster image. Rows are addressed from the top and padded to a
// multiple of 4 bytes. Every operation works in place.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  PixelFormat GetPixelFormat() const { return m_format; }
  int BitsPerPixel() const;
  size_t RowLength() const { return m_rowLength; }
  bool IsEmpty() const { return m_width == 0 || m_height == 0; }

  uint8_t* Row(int r) { return m_pixels.get() + static_cast<size_t>(r) * m_rowLength; }
  const uint8_t* Row(int r) const { return m_pixels.get() + static_cast<size_t>(r) * m_rowLength; }

  // Makes a new store when size or format differ (or none exists); content is
  // undefined afterwards and any alpha channel is released. When the store
  // cannot be made the bitmap becomes 0 x 0 and false is returned.
  bool Allocate(int width, int height, PixelFormat format);
  void Clear();
  void Assign(const Bitmap& other);
  // Converts pixels in place; returns false when the conversion is not
  // supported or memory runs out (the bitmap is then unchanged or empty).
  bool SetPixelFormat(PixelFormat format);

  // Positive angles turn counter-clockwise (degrees, reduced modulo 360 at
  // 1/1000 degree). Quarter turns are exact permutations; other angles give
  // the bounding box with the uncovered area in background (0x00BBGGRR).
  // The alpha channel turns with the pixels. Out of memory: empty bitmap.
  BitmapStatus Rotate(double angle, uint32_t background);
  // Separable integer-weight resampling to the size ResolveTargetSize gives;
  // bilevel sources become pf24RGB unless filtered by rfNone or the project
  // filters. The alpha channel is resampled alike. Out of memory: empty.
  // The rows are shared out on the shared thread pool, on at most threads
  // threads (0: as many as it has); a set cancel token stops the work within
  // a few rows and leaves the bitmap as it was.
  BitmapStatus Resample(int width, int height, bool onlyReduce, bool keepAspect,
                        ResampleFilter filter, CancelToken cancel = {}, int threads = 0);
  // With merge, blends a pf24RGB bitmap over background by its alpha channel;
  // the channel is released in any case.
  void FlattenAlpha(bool merge, uint32_t background);
  // Draws source (clipped to this bitmap) scaled into dest of destination,
  // blending by any alpha channel; pixels outside destination are skipped.
  void StretchInto(Bitmap& destination, const Rect& dest, const Rect& source,
                   ResampleFilter filter) const;

  bool HasAlpha() const { return m_alpha != nullptr; }
  // Creates an opaque pf8g channel of this size on first use.
  Bitmap& AlphaChannel();
  // Never creates one; null when absent.
  const Bitmap* AlphaChannelIfAny() const { return m_alpha.get(); }
  Bitmap* AlphaChannelIfAny() { return m_alpha.get(); }
  bool IsAlphaChannel() const { return m_isAlphaChannel; }
  // Attaches (or with null, drops) an alpha channel; it must be pf8g of this size.
  void SetAlphaChannel(std::unique_ptr<Bitmap> alpha);
  void RemoveAlphaChannel() { m_alpha.reset(); }

  // Moves another bitmap's store and alpha into this one, leaving it empty.
  void TakeFrom(Bitmap& other);

 private:
  int m_width = 0;
  int m_height = 0;
  PixelFormat m_format = PixelFormat::None;
  size_t m_rowLength = 0;
  std::unique_ptr<uint8_t[]> m_pixels;
  std::unique_ptr<Bitmap> m_alpha;
  bool m_isAlphaChannel = false;
};

// Bytes kept after the last row of every pixel store, so that vector code may
// load a full word at the end of a row.
inline constexpr size_t kStoreSlack = 16;

// Rows in bytes for width pixels of the given bits per pixel, 4-byte aligned.
inline size_t AlignedRowLength(int width, int bitsPerPixel) {
  return ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

// Test-only: the n-th pixel store made from now on by this thread fails
// (n >= 1), so that tests can reach the out-of-memory paths; 0 disables.
void FailPixelStoreForTesting(int n);

// A size in pixels or points.
struct Size2 {
  int Width = 0;
  int Height = 0;
};
// Settles a wanted size against the current one (0 keeps, -1 follows the
// other side's proportion, other negatives count by absolute value).
Size2 ResolveTargetSize(int w, int h, int currentW, int currentH, bool keepAspect);

}  // namespace pictavo
