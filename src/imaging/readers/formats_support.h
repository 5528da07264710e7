#pragma once

// Small helpers shared by the readers of this folder that parse their formats
// themselves: bounded byte access and the usual output bitmaps.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/bitmap.h"
#include "imaging/readers/format_reader.h"

namespace pictavo::formats {

// Reads values from a byte range; every read past the end fails and leaves
// the position where it was.
class ByteReader {
 public:
  explicit ByteReader(ByteView view) : m_data(view.data), m_size(view.data ? view.size : 0) {}
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  size_t Position() const { return m_pos; }
  size_t Size() const { return m_size; }
  size_t Remaining() const { return m_size - m_pos; }
  const uint8_t* Data() const { return m_data; }
  const uint8_t* Current() const { return m_data + m_pos; }

  bool Seek(uint64_t pos) {
    if (pos > m_size) return false;
    m_pos = static_cast<size_t>(pos);
    return true;
  }
  bool Skip(uint64_t count) {
    if (count > Remaining()) return false;
    m_pos += static_cast<size_t>(count);
    return true;
  }
  bool Bytes(void* out, size_t count) {
    if (count > Remaining()) return false;
    if (count) std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
  }
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U16LE(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32LE(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool U16BE(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
  }
  bool U32BE(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return true;
  }
  bool U64BE(uint64_t& v) {
    uint32_t hi, lo;
    if (!U32BE(hi) || !U32BE(lo)) return false;
    v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

inline uint16_t GetU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32LE(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t GetU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A colour as blue, green, red, alpha.
struct Bgra {
  uint8_t b = 0, g = 0, r = 0, a = 255;
};

// Makes the output store after the pixel-limit check.
inline bool AllocateFrame(Bitmap& bitmap, int64_t width, int64_t height, PixelFormat format,
                          uint64_t maxPixels) {
  if (!FrameFits(width, height, maxPixels) || width > INT32_MAX || height > INT32_MAX) return false;
  return bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), format);
}

inline void PutBgr(Bitmap& bitmap, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = bitmap.Row(y) + 3 * static_cast<size_t>(x);
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

inline void PutBit(Bitmap& bitmap, int x, int y, bool white) {
  uint8_t& byte = bitmap.Row(y)[x >> 3];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = white ? (byte | mask) : (byte & ~mask);
}

// An opaque pf8g plane of the bitmap's size, or null when it cannot be made.
inline std::unique_ptr<Bitmap> MakeAlphaPlane(const Bitmap& bitmap) {
  auto alpha = std::make_unique<Bitmap>();
  if (!alpha->Allocate(bitmap.Width(), bitmap.Height(), PixelFormat::pf8g)) return nullptr;
  for (int y = 0; y < bitmap.Height(); ++y) std::memset(alpha->Row(y), 255, alpha->RowLength());
  return alpha;
}

// True when some value of the plane is below 255.
inline bool HasTransparency(const Bitmap& alpha) {
  for (int y = 0; y < alpha.Height(); ++y) {
    const uint8_t* row = alpha.Row(y);
    for (int x = 0; x < alpha.Width(); ++x)
      if (row[x] != 255) return true;
  }
  return false;
}

// Attaches the plane when it holds any transparency.
inline void AttachAlphaIfUsed(Bitmap& bitmap, std::unique_ptr<Bitmap> alpha) {
  if (alpha && HasTransparency(*alpha)) bitmap.SetAlphaChannel(std::move(alpha));
}

// Fills bitmap, allocated pf24RGB, from rows of interleaved 8-bit samples:
// 1 (gray), 3 or 4 (colour, then alpha) a pixel, red first unless
// blueFirst. An alpha channel is attached when some pixel is not opaque.
// False when there is no memory for the alpha plane.
inline bool StoreInterleaved(Bitmap& bitmap, const uint8_t* rows, size_t stride, int channels,
                             bool blueFirst) {
  std::unique_ptr<Bitmap> alpha = channels == 4 ? MakeAlphaPlane(bitmap) : nullptr;
  if (channels == 4 && !alpha) return false;
  const int red = blueFirst ? 2 : 0, blue = blueFirst ? 0 : 2;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* src = rows + static_cast<size_t>(y) * stride;
    uint8_t* out = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, src += channels, out += 3) {
      if (channels == 1) {
        out[0] = out[1] = out[2] = src[0];
        continue;
      }
      out[0] = src[blue];
      out[1] = src[1];
      out[2] = src[red];
      if (alpha) alpha->Row(y)[x] = src[3];
    }
  }
  AttachAlphaIfUsed(bitmap, std::move(alpha));
  return true;
}

inline void SetSize(ImageParams& params, int width, int height) {
  params.SourceWidth = width;
  params.SourceHeight = height;
  params.SizeHintWidth = width;
  params.SizeHintHeight = height;
}

// Scales a sample of 0..maxValue to 0..255, rounding.
inline uint8_t Scale8(uint32_t value, uint32_t maxValue) {
  if (maxValue == 0) return 0;
  if (value >= maxValue) return 255;
  return static_cast<uint8_t>((uint64_t{value} * 255u + maxValue / 2) / maxValue);
}

}  // namespace pictavo::formats
