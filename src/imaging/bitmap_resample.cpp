/*
 * Resizes a bitmap in place. Resample settles the target with ResolveTargetSize, and ResampleInto
 * picks a path by format and filter: nearest-pixel copying, bilevel box projection, replication of
 * a single pixel, or kernel resampling through ResamplePlane after widening pf1g and pf32RGB to
 * pf24RGB. The alpha channel takes the same path into its own bitmap, and only when both are ready
 * does TakeFrom swap them in, so cancelling leaves the bitmap as it was and running out of memory
 * empties it.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/bitmap.h"
#include "imaging/resample_filters.h"

namespace pictavo {

namespace {

// Unsupported leaves the bitmap untouched; Resample then reports Done.
enum class Outcome { Done, Unsupported, OutOfMemory, Cancelled };

bool Bit(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

void SetBit(uint8_t* row, int x, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (on) {
    row[x >> 3] |= mask;
  } else {
    row[x >> 3] &= static_cast<uint8_t>(~mask);
  }
}

// Source index of result index i when stretching n pixels to m: pixel centres.
int NearestIndex(int i, int n, int m) {
  // Maps pixel centres with 64-bit products: shrinking 4 to 2 picks 1 and 3, and enlarging 2 to 4
  // picks 0, 0, 1, 1.
  return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * n / (2 * static_cast<int64_t>(m)));
}

Outcome StretchNearest(const Bitmap& src, int width, int height, Bitmap& out) {
  if (!out.Allocate(width, height, src.GetPixelFormat())) return Outcome::OutOfMemory;
  std::vector<int> xs(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) xs[static_cast<size_t>(x)] = NearestIndex(x, src.Width(), width);
  const bool bits = src.GetPixelFormat() == PixelFormat::pf1g;
  const size_t bytes = static_cast<size_t>(src.BitsPerPixel() / 8);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src.Row(NearestIndex(y, src.Height(), height));
    uint8_t* row = out.Row(y);
    if (bits) {
      std::memset(row, 0, out.RowLength());
      for (int x = 0; x < width; ++x) SetBit(row, x, Bit(in, xs[static_cast<size_t>(x)]));
    } else {
      for (int x = 0; x < width; ++x) {
        std::memcpy(row + x * bytes, in + xs[static_cast<size_t>(x)] * bytes, bytes);
      }
    }
  }
  return Outcome::Done;
}

// Bilevel reduction that keeps thin lines: a result pixel is black when any
// pixel of its source box is black (blackWins) or white when any is white.
Outcome ProjectBilevel(const Bitmap& src, int width, int height, bool blackWins, Bitmap& out) {
  if (!out.Allocate(width, height, PixelFormat::pf1g)) return Outcome::OutOfMemory;
  const int W = src.Width();
  const int H = src.Height();
  // The box of result i is [i * n / m, (i + 1) * n / m), widened to one pixel when enlarging; 10
  // rows into 3 give [0, 3), [3, 6) and [6, 10).
  auto boxStart = [](int i, int n, int m) {
    return static_cast<int>(static_cast<int64_t>(i) * n / m);
  };
  for (int y = 0; y < height; ++y) {
    const int y0 = boxStart(y, H, height);
    const int y1 = std::max(y0 + 1, boxStart(y + 1, H, height));
    uint8_t* row = out.Row(y);
    std::memset(row, 0, out.RowLength());
    for (int x = 0; x < width; ++x) {
      const int x0 = boxStart(x, W, width);
      const int x1 = std::max(x0 + 1, boxStart(x + 1, W, width));
      bool found = false;
      for (int sy = y0; sy < y1 && !found; ++sy) {
        const uint8_t* in = src.Row(sy);
        // With blackWins the search ends at the first 0 bit and the result bit becomes 0, else 1;
        // without it the roles of 0 and 1 swap.
        for (int sx = x0; sx < x1 && !found; ++sx) found = Bit(in, sx) != blackWins;
      }
      SetBit(row, x, found != blackWins);
    }
  }
  return Outcome::Done;
}

Outcome FillFromSinglePixel(const Bitmap& src, int width, int height, Bitmap& out) {
  if (!out.Allocate(width, height, src.GetPixelFormat())) return Outcome::OutOfMemory;
  // Sources here are never pf1g, which has been widened by then, so every pixel is whole bytes.
  const size_t bytes = static_cast<size_t>(src.BitsPerPixel() / 8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.Row(y);
    for (int x = 0; x < width; ++x) std::memcpy(row + x * bytes, src.Row(0), bytes);
  }
  return Outcome::Done;
}

// Produces the resampled pixels of src (its alpha channel is not touched).
Outcome ResampleInto(const Bitmap& src, int width, int height, ResampleFilter filter, int threads,
                     CancelToken cancel, Bitmap& out) {
  const PixelFormat format = src.GetPixelFormat();
  // Bilevel sources stay pf1g only with rfNone or a projection filter; other filters fall through
  // and are widened to pf24RGB.
  if (format == PixelFormat::pf1g) {
    if (filter == ResampleFilter::rfNone) return StretchNearest(src, width, height, out);
    if (filter == ResampleFilter::rfProjectBW || filter == ResampleFilter::rfProjectWB) {
      return ProjectBilevel(src, width, height, filter == ResampleFilter::rfProjectBW, out);
    }
  }
  const Bitmap* source = &src;
  Bitmap converted;
  if (format != PixelFormat::pf24RGB && format != PixelFormat::pf8g &&
      format != PixelFormat::pf16g) {
    if (format != PixelFormat::pf1g && format != PixelFormat::pf32RGB) {
      return Outcome::Unsupported;  // no conversion to colour for this layout
    }
    // The copy drops its alpha, which is resampled separately; an empty copy after Assign means
    // its store could not be made.
    converted.Assign(src);
    converted.RemoveAlphaChannel();
    if (converted.IsEmpty() || !converted.SetPixelFormat(PixelFormat::pf24RGB)) {
      return Outcome::OutOfMemory;
    }
    source = &converted;
  }
  if (source->Width() == 1 && source->Height() == 1) {
    return FillFromSinglePixel(*source, width, height, out);
  }
  const ResampleFilter kernel = KernelFor(filter);
  if (kernel == ResampleFilter::rfNone) return StretchNearest(*source, width, height, out);

  if (!out.Allocate(width, height, source->GetPixelFormat())) return Outcome::OutOfMemory;
  try {
    const auto xLists = BuildContributorLists(source->Width(), width, kernel);
    const auto yLists = BuildContributorLists(source->Height(), height, kernel);
    // pf24RGB has three samples per pixel, pf8g and pf16g one, and pf16g samples take two bytes.
    const PlaneFormat planeFormat{source->GetPixelFormat() == PixelFormat::pf24RGB ? 3 : 1,
                                  source->GetPixelFormat() == PixelFormat::pf16g ? 2 : 1};
    const ConstPlaneRef in{source->Row(0), source->RowLength(), source->Width(), source->Height()};
    const PlaneRef result{out.Row(0), out.RowLength(), width, height};
    if (!ResamplePlane(in, result, planeFormat, xLists, yLists, threads, ResampleCode::Best,
                       cancel)) {
      // A false return counts as cancellation when the token is set and as lack of memory
      // otherwise; out is then discarded by the caller.
      return cancel.IsCancelled() ? Outcome::Cancelled : Outcome::OutOfMemory;
    }
  } catch (const std::bad_alloc&) {
    return Outcome::OutOfMemory;
  }
  return Outcome::Done;
}

}  // namespace

BitmapStatus Bitmap::Resample(int width, int height, bool onlyReduce, bool keepAspect,
                              ResampleFilter filter, CancelToken cancel, int threads) {
  if (IsEmpty()) return BitmapStatus::Done;
  if (width == m_width && height == m_height) return BitmapStatus::Done;
  const Size2 target = ResolveTargetSize(width, height, m_width, m_height, keepAspect);
  // Two negative wanted sides come back unchanged; there is no such size.
  if (target.Width <= 0 || target.Height <= 0) return BitmapStatus::Done;
  // Both sides must shrink: without keepAspect, 400 x 300 asked for 400 x 150 is left alone.
  if (onlyReduce && !(target.Width < m_width && target.Height < m_height)) {
    return BitmapStatus::Done;
  }
  if (target.Width == m_width && target.Height == m_height) return BitmapStatus::Done;
  // Checked before any store is made, so a token set in advance costs nothing and changes nothing.
  if (cancel.IsCancelled()) return BitmapStatus::Cancelled;

  Bitmap result;
  Outcome outcome =
      ResampleInto(*this, target.Width, target.Height, filter, threads, cancel, result);
  if (outcome == Outcome::Unsupported) return BitmapStatus::Done;
  std::unique_ptr<Bitmap> alpha;
  if (outcome == Outcome::Done && m_alpha && !m_alpha->IsEmpty()) {
    alpha = std::make_unique<Bitmap>();
    // A channel already at the target size is copied, not resampled; a copy that comes back empty
    // counts as out of memory.
    if (m_alpha->Width() == target.Width && m_alpha->Height() == target.Height) {
      alpha->Assign(*m_alpha);
      if (alpha->IsEmpty()) outcome = Outcome::OutOfMemory;
    } else {
      outcome =
          ResampleInto(*m_alpha, target.Width, target.Height, filter, threads, cancel, *alpha);
    }
  }
  // Until here the bitmap itself is untouched: a cancelled run just discards result and alpha.
  if (outcome == Outcome::Cancelled) return BitmapStatus::Cancelled;
  if (outcome != Outcome::Done) {
    Clear();
    return BitmapStatus::OutOfMemory;
  }
  TakeFrom(result);
  if (alpha) SetAlphaChannel(std::move(alpha));
  return BitmapStatus::Done;
}

}  // namespace pictavo
