// Wireless Application Protocol bitmap, type 0 (black and white).

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

// A multi-byte integer: 7 bits a byte, high bit set on all but the last.
bool MultiByte(formats::ByteReader& in, uint32_t& value) {
  // Reads at most four bytes, so a value has at most 28 bits, and fails if the fourth byte still
  // has its high bit set; bytes 0x81 0x00 give 128.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!in.U8(b)) return false;
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

struct WbmpHeader {
  uint32_t width = 0, height = 0;
  size_t dataStart = 0;
};

bool ParseHeader(ByteView file, WbmpHeader& h) {
  formats::ByteReader in(file);
  uint32_t type;
  uint8_t fixed;
  // The fixed byte may have only bits 5 and 6 set.
  if (!MultiByte(in, type) || type != 0 || !in.U8(fixed) || (fixed & 0x9F) != 0) return false;
  // Extension headers (bit 7 of the fixed byte) are not used by type 0.
  if (!MultiByte(in, h.width) || !MultiByte(in, h.height) || h.width == 0 || h.height == 0)
    return false;
  h.dataStart = in.Position();
  // Rows are whole bytes, so the pixel data is ceil(width / 8) times height bytes, all of which
  // must be in the file; with at most 28 bits, width + 7 cannot overflow.
  const uint64_t need = (h.width + 7) / 8 * static_cast<uint64_t>(h.height);
  return need <= in.Remaining();
}

class WbmpReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    WbmpHeader h;
    return ParseHeader(file, h) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    WbmpHeader h;
    // Only frame 0 exists.
    if (params.FrameIndex != 0 || !ParseHeader(file, h)) return false;
    if (!formats::AllocateFrame(bitmap, h.width, h.height, PixelFormat::pf1g, maxPixels))
      return false;
    const size_t lineBytes = (h.width + 7) / 8;
    for (uint32_t y = 0; y < h.height; ++y) {
      uint8_t* row = bitmap.Row(y);
      // Clearing first leaves any bitmap bytes past the source row at 0.
      std::fill(row, row + bitmap.RowLength(), 0);
      std::copy_n(file.data + h.dataStart + y * lineBytes, lineBytes, row);
      // Clears the bits past the last pixel: for width 10 the mask 0xFF00 >> 2 becomes 0xC0,
      // keeping the top two bits of the last byte.
      if (h.width % 8) row[h.width / 8] &= static_cast<uint8_t>(0xFF00 >> (h.width % 8));
    }
    formats::SetSize(params, h.width, h.height);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeWbmpReader() { return std::make_unique<WbmpReader>(); }

}  // namespace pictavo
