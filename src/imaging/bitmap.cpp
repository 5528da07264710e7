/*
 * Owns a Bitmap's pixel store and its optional alpha channel. Every store comes from
 * NewPixelStore, which refuses sizes past physical memory or size_t and can be made to fail for
 * tests. Allocate, Clear, Assign and TakeFrom keep size, format and row length in step with the
 * store, and SetPixelFormat converts into a scratch bitmap and swaps it in with TakeFrom.
 * ResolveTargetSize turns a wanted size with 0 and negative codes into a concrete one.
 */
#include "imaging/bitmap.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/bitmap_internal.h"

namespace pictavo {

// Returns 0 for None and for any value not listed, which OrientOne treats as unsupported.
int BitsPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::None:
      return 0;
    case PixelFormat::pf1g:
      return 1;
    case PixelFormat::pf8p:
    case PixelFormat::pf8g:
      return 8;
    case PixelFormat::pf16g:
      return 16;
    case PixelFormat::pf24RGB:
    case PixelFormat::pfCIELab:
      return 24;
    case PixelFormat::pf32f:
    case PixelFormat::pfCMYK:
    case PixelFormat::pf32RGB:
      return 32;
    case PixelFormat::pfRGB48:
      return 48;
  }
  return 0;
}

namespace {

// A store larger than the machine's memory is refused up front: with memory
// overcommit the allocation could succeed and the process die on first use.
bool FitsInMemory(size_t bytes) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  // Measured once: pages times page size, saturating at SIZE_MAX, and SIZE_MAX, meaning no limit,
  // when sysconf cannot tell.
  static const size_t physical = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
    const size_t p = static_cast<size_t>(pages);
    const size_t size = static_cast<size_t>(pageSize);
    return p > SIZE_MAX / size ? SIZE_MAX : p * size;
  }();
  return bytes <= physical;
#else
  (void)bytes;
  return true;
#endif
}

thread_local int t_failStoreCountdown = 0;  // test-only

}  // namespace

void FailPixelStoreForTesting(int n) { t_failStoreCountdown = n; }

std::unique_ptr<uint8_t[]> NewPixelStore(size_t bytes) {
  // Armed with n = 2, the first call leaves 1 and goes on, the second reaches 0 and fails, and the
  // counter then stays disabled.
  if (t_failStoreCountdown > 0 && --t_failStoreCountdown == 0) return nullptr;
  if (bytes > SIZE_MAX - kStoreSlack || !FitsInMemory(bytes)) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes + kStoreSlack]);
}

Bitmap::~Bitmap() = default;

int Bitmap::BitsPerPixel() const { return pictavo::BitsPerPixel(m_format); }

bool Bitmap::Allocate(int width, int height, PixelFormat format) {
  if (m_pixels && width == m_width && height == m_height && format == m_format) return true;
  m_pixels.reset();
  m_alpha.reset();
  // A 0 x 0 request succeeds with an empty bitmap; a negative side, a single zero side or format
  // None fails.
  if (width <= 0 || height <= 0 || format == PixelFormat::None) {
    Clear();
    return width == 0 && height == 0;
  }
  // For example 3 pixels of pf24RGB take (72 + 31) / 32 * 4 = 12 bytes.
  const size_t rowLength = AlignedRowLength(width, pictavo::BitsPerPixel(format));
  if (rowLength != 0 && static_cast<size_t>(height) > SIZE_MAX / rowLength) {
    Clear();
    return false;
  }
  m_pixels = NewPixelStore(rowLength * static_cast<size_t>(height));
  if (!m_pixels) {
    Clear();
    return false;
  }
  m_width = width;
  m_height = height;
  m_format = format;
  m_rowLength = rowLength;
  return true;
}

void Bitmap::Clear() {
  m_pixels.reset();
  m_alpha.reset();
  m_width = 0;
  m_height = 0;
  m_format = PixelFormat::None;
  m_rowLength = 0;
}

void Bitmap::Assign(const Bitmap& other) {
  if (&other == this) return;
  Clear();
  if (!other.m_pixels || !Allocate(other.m_width, other.m_height, other.m_format)) return;
  std::memcpy(m_pixels.get(), other.m_pixels.get(), m_rowLength * static_cast<size_t>(m_height));
  // The copied mask is marked as a channel before its Assign, so that recursion never copies a
  // nested channel.
  if (other.m_alpha && !m_isAlphaChannel) {
    auto alpha = std::make_unique<Bitmap>();
    alpha->m_isAlphaChannel = true;
    alpha->Assign(*other.m_alpha);
    // A half copy would pair the pixels with a missing or wrong-sized mask.
    if (alpha->IsEmpty() && !other.m_alpha->IsEmpty()) {
      Clear();
      return;
    }
    m_alpha = std::move(alpha);
  }
}

bool Bitmap::SetPixelFormat(PixelFormat format) {
  if (format == m_format) return true;
  if (IsEmpty()) {
    return false;
  }
  Bitmap converted;
  if (!converted.Allocate(m_width, m_height, format)) return false;
  // Only these three conversions exist; any other pair returns false with the bitmap unchanged.
  if (m_format == PixelFormat::pf1g && format == PixelFormat::pf24RGB) {
    for (int y = 0; y < m_height; ++y) {
      const uint8_t* src = Row(y);
      uint8_t* dst = converted.Row(y);
      for (int x = 0; x < m_width; ++x) {
        // Bits are packed from the most significant end: pixel 10 sits in byte 1 under mask 0x20.
        const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
      }
    }
  } else if (m_format == PixelFormat::pf8g && format == PixelFormat::pf24RGB) {
    for (int y = 0; y < m_height; ++y) {
      const uint8_t* src = Row(y);
      uint8_t* dst = converted.Row(y);
      for (int x = 0; x < m_width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
    }
  } else if (m_format == PixelFormat::pf32RGB && format == PixelFormat::pf24RGB) {
    for (int y = 0; y < m_height; ++y) {
      const uint8_t* src = Row(y);
      uint8_t* dst = converted.Row(y);
      for (int x = 0; x < m_width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
    }
  } else {
    return false;
  }
  // TakeFrom would replace the channel with the scratch bitmap's null one, so it is set aside and
  // restored; its size still matches.
  auto alpha = std::move(m_alpha);
  TakeFrom(converted);
  m_alpha = std::move(alpha);
  return true;
}

Bitmap& Bitmap::AlphaChannel() {
  if (!m_alpha) {
    auto alpha = std::make_unique<Bitmap>();
    alpha->m_isAlphaChannel = true;
    if (alpha->Allocate(m_width, m_height, PixelFormat::pf8g)) {
      for (int y = 0; y < m_height; ++y) std::memset(alpha->Row(y), 255, alpha->RowLength());
    }
    m_alpha = std::move(alpha);
  }
  return *m_alpha;
}

void Bitmap::SetAlphaChannel(std::unique_ptr<Bitmap> alpha) {
  // Channels never nest: calls on a channel are ignored, and the attached bitmap is marked so that
  // it ignores them too.
  if (m_isAlphaChannel) return;
  if (alpha) alpha->m_isAlphaChannel = true;
  m_alpha = std::move(alpha);
}


void Bitmap::TakeFrom(Bitmap& other) {
  if (&other == this) return;
  m_pixels = std::move(other.m_pixels);
  m_alpha = std::move(other.m_alpha);
  m_width = other.m_width;
  m_height = other.m_height;
  m_format = other.m_format;
  m_rowLength = other.m_rowLength;
  other.Clear();
}

namespace {

// Truncating division that tolerates a zero divisor (an empty current size).
int64_t DivOrZero(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

}  // namespace

Size2 ResolveTargetSize(int w, int h, int currentW, int currentH, bool keepAspect) {
  const bool aspect = keepAspect && w >= 1 && h >= 1;
  // Aspect needs both wanted sides positive; two negative sides come back unchanged, which
  // Resample treats as no size.
  if (w < 0 && h < 0 && !aspect) return {w, h};
  const int64_t W = currentW;
  const int64_t H = currentH;
  int64_t nw;
  if (w == -1) {
    nw = DivOrZero(static_cast<int64_t>(h) * W, H);
  } else if (w == 0) {
    nw = W;
  } else {
    nw = std::abs(static_cast<int64_t>(w));
  }
  nw = std::max<int64_t>(nw, 1);
  int64_t nh;
  if (h == -1) {
    // Follows the resolved width: 400 x 300 with w = 200, h = -1 gives 200 * 300 / 400 = 150; a
    // zero current width gives 0, raised to 1.
    nh = DivOrZero(nw * H, W);
  } else if (h == 0) {
    nh = H;
  } else {
    nh = std::abs(static_cast<int64_t>(h));
  }
  nh = std::max<int64_t>(nh, 1);
  if (aspect && W > 0 && H > 0) {
    // Fit W : H into the box, the limiting side taking the box's length.
    if (nw * H <= nh * W) {
      nh = std::max<int64_t>(1, std::llround(static_cast<double>(nw) * H / W));
    } else {
      nw = std::max<int64_t>(1, std::llround(static_cast<double>(nh) * W / H));
    }
  }
  return {ClampToInt(nw), ClampToInt(nh)};
}

}  // namespace pictavo
