/*
 * Gives the reader tests small shared tools: reading one frame from a byte vector, pixel accessors
 * for 24-bit, 1-bit and alpha bitmaps, byte writers for building files by hand in either byte
 * order, and a check that reads cut copies of a file.
 */
#pragma once

// Helpers for the reader tests of the further image formats.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/readers/format_reader.h"

namespace pictavo::test {

using Bytes = std::vector<uint8_t>;

inline ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

// Reads one frame; false when the reader refuses.
inline bool ReadFrame(const FormatReader& reader, const Bytes& bytes, Bitmap& bitmap,
                      ImageParams& params, int frame = 0, uint64_t maxPixels = kDefaultMaxPixels) {
  // The frame index is set on the caller's params before Read, so the caller can inspect whatever
  // the reader leaves in them afterwards.
  params.FrameIndex = frame;
  return reader.Read(View(bytes), bitmap, params, maxPixels);
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

inline Rgb PixelAt(const Bitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + 3 * x;
  // pf24RGB rows store blue, green, red, so the bytes are taken in reverse to fill Rgb.
  return Rgb{p[2], p[1], p[0]};
}

inline bool WhiteAt(const Bitmap& bitmap, int x, int y) {
  // Bits are packed most significant first, and a set bit is white; x=10 reads bit 5 of byte 1.
  return (bitmap.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

inline int AlphaAt(const Bitmap& bitmap, int x, int y) {
  const Bitmap* alpha = bitmap.AlphaChannelIfAny();
  return alpha ? alpha->Row(y)[x] : 255;
}

inline void PutLE16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void PutLE32(Bytes& b, uint32_t v) {
  // Low half first gives little-endian order: 0x12345678 becomes 78 56 34 12.
  PutLE16(b, v & 0xFFFF);
  PutLE16(b, v >> 16);
}
inline void PutBE16(Bytes& b, uint32_t v) {
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}
inline void PutBE32(Bytes& b, uint32_t v) {
  PutBE16(b, v >> 16);
  PutBE16(b, v & 0xFFFF);
}
inline void Append(Bytes& b, const std::string& text) {
  b.insert(b.end(), text.begin(), text.end());
}
inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every prefix shorter than the file (sampled) is refused without a crash.
inline bool AnyTruncationReads(const FormatReader& reader, const Bytes& bytes, size_t step = 1) {
  // Returns true at the first prefix that reads, so a passing test expects false. n starts at 0,
  // so the empty input is tried; with step above 1 only prefixes whose length is a multiple of
  // step are tried.
  for (size_t n = 0; n < bytes.size(); n += step) {
    Bytes cut(bytes.begin(), bytes.begin() + n);
    Bitmap bitmap;
    ImageParams params;
    if (ReadFrame(reader, cut, bitmap, params)) return true;
  }
  return false;
}

}  // namespace pictavo::test
