/*
 * Decodes a single-frame BMP, with or without its 14-byte "BM" file header, into a 1-bit or 24-bit
 * bitmap. ParseHeader reads the info header of core, Windows or other sizes, the bit-field masks
 * and the palette into a Header, and finds where the pixels start. Read checks the combination of
 * bit depth and compression, then sends the rows through a run-length, bilevel, palette, 24-bit or
 * bit-field path, storing them bottom first unless the height was negative. The source size and,
 * when present, the resolution go back into ImageParams.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/byte_reading.h"
#include "imaging/readers/exif_density.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {
namespace {

// The compression codes stored in the info header; kRgb means uncompressed pixels.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// count is how many entries were actually read from the file; PutPaletteRow maps indexes at or
// beyond it to black.
struct Palette {
  uint8_t bgr[256][3] = {};
  int count = 0;
};

struct Header {
  int64_t width = 0;
  int64_t height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  int32_t pixelsPerMeterX = 0;
  int32_t pixelsPerMeterY = 0;
  Palette palette;
  uint64_t dataOffset = 0;
};

// One channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;
  // shift is the position of the mask's lowest set bit, and maximum is the largest value of the
  // field; for 0x7C00 these are 10 and 31. A zero mask leaves maximum at 0, and Get then returns
  // 0.
  explicit Channel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    maximum = mask >> shift;
  }
  uint8_t Get(uint32_t value) const {
    if (!maximum) return 0;
    const uint64_t v = (value & mask) >> shift;
    // Scales with rounding: a 5-bit field of 16 gives (16*255+15)/31 = 132, and 31 gives 255.
    return static_cast<uint8_t>((v * 255 + maximum / 2) / maximum);
  }
};

bool ParseHeader(ByteView file, Header& h) {
  OffsetReader in(file);
  uint64_t dib = 0;
  uint32_t fileOffset = 0;
  // Without "BM", the data is taken to start with the info header at offset 0, and the pixel
  // offset comes from the headers alone.
  const bool hasFileHeader = in.Matches(0, "BM", 2);
  if (hasFileHeader) {
    if (!in.U32(10, fileOffset)) return false;
    dib = 14;
  }
  uint32_t size = 0;
  if (!in.U32(dib, size)) return false;
  // The info header's first 4 bytes give its size. 12 is the core layout with 16-bit fields; other
  // sizes must lie in 16..124, and the whole header must be present.
  const bool core = size == 12;
  if (!core && (size < 16 || size > 124)) return false;
  if (!in.Has(dib, size)) return false;
  uint32_t planes = 0;
  if (core) {
    uint32_t w = 0, hgt = 0;
    // Every field read below lies within the size bytes that Has just proved present, which is why
    // their results go unchecked.
    in.U16(dib + 4, w);
    in.U16(dib + 6, hgt);
    in.U16(dib + 8, planes);
    in.U16(dib + 10, h.bits);
    h.width = w;
    h.height = hgt;
  } else {
    uint32_t w = 0, hgt = 0;
    in.U32(dib + 4, w);
    in.U32(dib + 8, hgt);
    in.U16(dib + 12, planes);
    in.U16(dib + 14, h.bits);
    // These headers store width and height as signed 32-bit values, and a negative height marks
    // top-down rows. Core sizes are unsigned 16-bit values, so they are never negative.
    h.width = static_cast<int32_t>(w);
    h.height = static_cast<int32_t>(hgt);
    if (size >= 20) in.U32(dib + 16, h.compression);
    uint32_t x = 0, y = 0;
    if (size >= 32) {
      in.U32(dib + 24, x);
      in.U32(dib + 28, y);
      h.pixelsPerMeterX = static_cast<int32_t>(x);
      h.pixelsPerMeterY = static_cast<int32_t>(y);
    }
  }
  // OS/2 2.x headers number their compressions differently; only plain
  // pixels and run lengths mean the same there.
  const bool windowsHeader =
      core || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
  if (!windowsHeader && h.compression != kRgb && h.compression != kRle8 && h.compression != kRle4) {
    return false;
  }
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  // Zero planes is accepted along with one.
  if (planes != 1 && planes != 0) return false;

  // paletteAt starts right after the info header and moves past the masks and the palette as they
  // are read. It ends where the pixels start when the file header gives no offset.
  uint64_t paletteAt = dib + size;
  const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  // Headers of 52 bytes and more carry the colour masks inside themselves, and those of 56 and
  // more carry the alpha mask too.
  if (size >= 52) {
    for (int i = 0; i < 3; ++i) in.U32(dib + 40 + 4 * i, h.masks[i]);
    if (size >= 56) in.U32(dib + 52, h.masks[3]);
  } else if (bitFields && size == 40) {
    // The masks follow a plain header.
    const int count = h.compression == kAlphaBitFields ? 4 : 3;
    for (int i = 0; i < count; ++i) {
      if (!in.U32(paletteAt + 4 * i, h.masks[i])) return false;
    }
    paletteAt += 4 * count;
  }
  // Uncompressed 16- and 32-bit pixels get fixed masks so that ReadBitFields decodes them as well:
  // five bits per channel for 16 bits, one byte per channel for 32.
  if (!bitFields && (h.bits == 16 || h.bits == 32)) {
    const uint32_t alphaMask = h.masks[3];
    if (h.bits == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F, h.masks[3] = 0;
    } else {
      h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
      // A version 4 or 5 header may name an alpha channel for plain pixels.
      h.masks[3] = (size >= 108 && alphaMask && !(alphaMask & 0xFFFFFF)) ? alphaMask : 0;
    }
  }

  if (h.bits <= 8) {
    uint32_t used = 0;
    if (!core && size >= 36) in.U32(dib + 32, used);
    // A colour count of 0, or one above what the bit depth can index, means the full 2^bits; 4
    // bits with 0 stored gives 16 entries. Core entries take 3 bytes, others 4.
    const uint32_t count = used == 0 || used > (1u << h.bits) ? (1u << h.bits) : used;
    const uint32_t entry = core ? 3 : 4;
    for (uint32_t i = 0; i < count && i < 256; ++i) {
      if (!in.Has(paletteAt + entry * i, 3)) break;  // a short palette leaves black
      std::memcpy(h.palette.bgr[i], file.data + paletteAt + entry * i, 3);
      h.palette.count = static_cast<int>(i + 1);
    }
    // Moves past the whole declared palette, even when the loop stopped early at the end of the
    // data.
    paletteAt += static_cast<uint64_t>(entry) * count;
  }
  // A zero offset in the file header is treated as absent.
  h.dataOffset = hasFileHeader && fileOffset != 0 ? fileOffset : paletteAt;
  return true;
}

bool IsBlack(const uint8_t* c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }
bool IsWhite(const uint8_t* c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// Run-length data into palette indexes, rows in file order (bottom first).
bool DecodeRle(ByteView file, const Header& h, int width, int height, std::vector<uint8_t>& out) {
  // Every index starts at 0, so pixels skipped by end-of-row, delta or an early end-of-bitmap take
  // palette entry 0.
  out.assign(static_cast<size_t>(width) * height, 0);
  const bool four = h.compression == kRle4;
  size_t p = static_cast<size_t>(h.dataOffset);
  const size_t end = file.size;
  const uint8_t* d = file.data;
  int64_t x = 0, y = 0;
  // Writes past the width or height are dropped but still advance x, so a run longer than a row
  // never spills into the next one.
  auto put = [&](uint8_t index) {
    if (x < width && y < height) out[static_cast<size_t>(y) * width + x] = index;
    ++x;
  };
  while (y < height) {
    if (p + 2 > end) return false;
    const uint8_t count = d[p], value = d[p + 1];
    p += 2;
    if (count > 0) {
      // In 4-bit runs the two indexes packed in value alternate, high nibble first: count 3 with
      // value 0x12 gives 1, 2, 1.
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    // A zero count starts an escape: 0 ends the row, 1 ends the bitmap, 2 is a delta given by the
    // next two bytes, and a larger value is that many literal indexes.
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (p + 2 > end) return false;
      x += d[p];
      y += d[p + 1];
      p += 2;
    } else {
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (p + bytes > end) return false;
      for (int i = 0; i < value; ++i) {
        put(four ? ((i & 1) ? d[p + i / 2] & 15 : d[p + i / 2] >> 4) : d[p + i]);
      }
      // Literal runs are padded to an even byte count: 3 literal bytes in 8-bit mode occupy 4, and
      // 5 nibbles in 4-bit mode fill 3 bytes and then 4.
      p += bytes + (bytes & 1);
    }
  }
  // Reaching the last row without an end-of-bitmap marker also counts as success.
  return true;
}

void PutPaletteRow(const uint8_t* indexes, int width, const Palette& palette, uint8_t* out) {
  static const uint8_t kBlack[3] = {0, 0, 0};
  for (int x = 0; x < width; ++x, out += 3) {
    const uint8_t* c = indexes[x] < palette.count ? palette.bgr[indexes[x]] : kBlack;
    out[0] = c[0], out[1] = c[1], out[2] = c[2];
  }
}

class BmpReader final : public FormatReader {
 public:
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    // Drops any alpha the bitmap already carries, so that only ReadBitFields can leave one
    // attached.
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex != 0) return false;
    auto header = std::make_unique<Header>();
    Header& h = *header;
    // A bad header, a size above the pixel limit, or dimensions beyond int range fail before
    // anything is allocated.
    if (!ParseHeader(file, h) || !FrameFits(h.width, h.height, maxPixels) || h.width > 0x7FFFFFFF ||
        h.height > 0x7FFFFFFF) {
      return false;
    }
    const int width = static_cast<int>(h.width), height = static_cast<int>(h.height);
    const uint32_t bits = h.bits;
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // RLE8 requires 8-bit pixels and RLE4 requires 4-bit pixels.
    if (rle && !((h.compression == kRle8 && bits == 8) || (h.compression == kRle4 && bits == 4))) {
      return false;
    }
    if (!rle && h.compression != kRgb && h.compression != kBitFields &&
        h.compression != kAlphaBitFields) {
      return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Bit fields apply only to 16- and 32-bit pixels.
    if ((h.compression == kBitFields || h.compression == kAlphaBitFields) && bits != 16 &&
        bits != 32) {
      return false;
    }

    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take (72+31)/32*4 = 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // Uncompressed data must hold every full row. The size is compared against file.size minus the
    // offset so that no sum can overflow. Run-length data is bounds-checked while it decodes
    // instead.
    if (!rle && (h.dataOffset > file.size || stride * height > file.size - h.dataOffset)) {
      return false;  // truncated pixel data
    }
    // A 1-bit image whose first two palette entries are black and white, in either order, stays
    // 1-bit; any other palette is expanded to 24-bit colour.
    const bool bilevel = bits == 1 && h.palette.count >= 2 &&
                         ((IsBlack(h.palette.bgr[0]) && IsWhite(h.palette.bgr[1])) ||
                          (IsWhite(h.palette.bgr[0]) && IsBlack(h.palette.bgr[1])));
    if (!bitmap.Allocate(width, height, bilevel ? PixelFormat::pf1g : PixelFormat::pf24RGB)) {
      return false;
    }
    // Maps a row in file order to its bitmap row; in a bottom-up file, file row 0 is the bitmap's
    // last row.
    auto target = [&](int fileRow) { return h.topDown ? fileRow : height - 1 - fileRow; };

    if (rle) {
      std::vector<uint8_t> indexes;
      if (!DecodeRle(file, h, width, height, indexes)) return false;
      for (int r = 0; r < height; ++r) {
        PutPaletteRow(indexes.data() + static_cast<size_t>(r) * width, width, h.palette,
                      bitmap.Row(target(r)));
      }
    } else if (bilevel) {
      // pf1g takes 0 as black, so bits are copied as they are when entry 0 is black and inverted
      // when entry 0 is white. Only (width+7)/8 bytes of each row are copied, leaving the file's
      // padding behind.
      const bool whiteFirst = IsWhite(h.palette.bgr[0]);
      const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
      for (int r = 0; r < height; ++r) {
        const uint8_t* in = file.data + h.dataOffset + stride * r;
        uint8_t* out = bitmap.Row(target(r));
        for (size_t i = 0; i < bytes; ++i)
          out[i] = whiteFirst ? static_cast<uint8_t>(~in[i]) : in[i];
      }
    } else if (bits <= 8) {
      std::vector<uint8_t> indexes(static_cast<size_t>(width));
      const uint32_t mask = (1u << bits) - 1;
      for (int r = 0; r < height; ++r) {
        const uint8_t* in = file.data + h.dataOffset + stride * r;
        for (int x = 0; x < width; ++x) {
          const uint64_t bit = static_cast<uint64_t>(x) * bits;
          // Pixels are packed from the most significant bit: at 4 bits, x = 1 starts at bit 4 and
          // shifts by 8-4-4 = 0, taking the low nibble.
          indexes[x] = static_cast<uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
        PutPaletteRow(indexes.data(), width, h.palette, bitmap.Row(target(r)));
      }
    } else if (bits == 24) {
      for (int r = 0; r < height; ++r) {
        // The file and pf24RGB both store blue, green, red, so 24-bit rows copy unchanged.
        std::memcpy(bitmap.Row(target(r)), file.data + h.dataOffset + stride * r,
                    static_cast<size_t>(width) * 3);
      }
    } else if (!ReadBitFields(file, h, width, height, stride, bitmap)) {
      return false;
    }
    params.SourceWidth = width;
    params.SourceHeight = height;
    if (h.pixelsPerMeterX > 0 && h.pixelsPerMeterY > 0) {
      // The stored density is in pixels per metre, which divided by 100 gives pixels per
      // centimetre for DotsPerInch. The result is kept only when both directions come out
      // positive.
      const int x = DotsPerInch(h.pixelsPerMeterX / 100.0, 3);
      const int y = DotsPerInch(h.pixelsPerMeterY / 100.0, 3);
      if (x > 0 && y > 0) params.DpiX = x, params.DpiY = y;
    }
    return true;
  }

 private:
  static bool ReadBitFields(ByteView file, const Header& h, int width, int height, uint64_t stride,
                            Bitmap& bitmap) {
    // Each channel takes its bits from the whole little-endian pixel value; a channel whose mask
    // is absent always yields 0.
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    auto alphaChannel = std::make_unique<Bitmap>();
    // The alpha plane is allocated only when an alpha mask exists.
    if (h.masks[3] && !alphaChannel->Allocate(width, height, PixelFormat::pf8g)) return false;
    bool anyAlpha = false;
    const int bytesPerPixel = static_cast<int>(h.bits / 8);
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = file.data + h.dataOffset + stride * r;
      const int y = h.topDown ? r : height - 1 - r;
      uint8_t* out = bitmap.Row(y);
      uint8_t* a = h.masks[3] ? alphaChannel->Row(y) : nullptr;
      for (int x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
        // 16-bit pixels are two little-endian bytes and 32-bit pixels four.
        const uint32_t v = bytesPerPixel == 2 ? uint32_t{in[0]} | uint32_t{in[1]} << 8
                                              : uint32_t{in[0]} | uint32_t{in[1]} << 8 |
                                                    uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
        out[0] = blue.Get(v);
        out[1] = green.Get(v);
        out[2] = red.Get(v);
        if (a) {
          a[x] = alpha.Get(v);
          anyAlpha = anyAlpha || a[x] != 0;
        }
      }
    }
    // Writers that name an alpha mask but leave every alpha at zero mean an
    // opaque picture, not an invisible one.
    if (h.masks[3] && anyAlpha) bitmap.SetAlphaChannel(std::move(alphaChannel));
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeBmpReader() { return std::make_unique<BmpReader>(); }

}  // namespace pictavo
