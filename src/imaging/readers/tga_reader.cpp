// Truevision TGA: colour-mapped, true-colour and gray images, raw or RLE.

#include <algorithm>
#include <vector>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

using formats::Bgra;
using formats::GetU16LE;

// The fixed header comes before the image ID, the colour map and the pixels. Files shorter than
// this are rejected.
constexpr size_t kHeaderSize = 18;

// Header fields as read, widened to int. The 16-bit ones are little-endian.
struct TgaHeader {
  int idLength, mapType, imageType, mapFirst, mapLength, mapEntryBits;
  int width, height, depth, descriptor;
};

bool ParseHeader(ByteView file, TgaHeader& h) {
  if (!file.data || file.size < kHeaderSize) return false;
  const uint8_t* p = file.data;
  h = TgaHeader{
      p[0],  p[1], p[2], GetU16LE(p + 3), GetU16LE(p + 5), p[7], GetU16LE(p + 12), GetU16LE(p + 14),
      p[16], p[17]};
  if (h.mapType > 1 || h.width == 0 || h.height == 0) return false;
  // Clearing the RLE bit leaves the base kind: 9 gives 1, 10 gives 2 and 11 gives 3. Types 0 and 4
  // to 7 fail the range check.
  const int base = h.imageType & ~8;
  if (h.imageType > 11 || base < 1 || base > 3) return false;
  switch (base) {
    case 1:
      // A colour-mapped image must carry a map and use 8- or 16-bit indices.
      if (h.mapType != 1 || (h.depth != 8 && h.depth != 16)) return false;
      if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
          h.mapEntryBits != 32)
        return false;
      break;
    case 2:
      if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32) return false;
      break;
    case 3:
      if (h.depth != 8 && h.depth != 16) return false;
      break;
  }
  return true;
}

// One stored pixel in colour; alphaBits tells how much of it is meaningful.
Bgra Colour(const uint8_t* p, int bits) {
  // 15- and 16-bit pixels are packed little-endian with blue in the low five bits. 24-bit pixels
  // are B,G,R. Any other depth is read as B,G,R,A.
  switch (bits) {
    case 15:
    case 16: {
      const uint16_t v = GetU16LE(p);
      // Widens five bits to eight by repeating the top bits. For example, 31 becomes 248|7 = 255,
      // and 16 becomes 128|4 = 132.
      const auto five = [](int c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
      return Bgra{five(v & 31), five((v >> 5) & 31), five((v >> 10) & 31),
                  static_cast<uint8_t>(bits == 16 && !(v & 0x8000) ? 0 : 255)};
    }
    case 24:
      return Bgra{p[0], p[1], p[2], 255};
    default:
      return Bgra{p[0], p[1], p[2], p[3]};
  }
}

class TgaReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    TgaHeader h;
    return ParseHeader(file, h) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    TgaHeader h;
    // A TGA holds a single frame, so only index 0 is accepted.
    if (params.FrameIndex != 0 || !ParseHeader(file, h)) return false;
    if (!FrameFits(h.width, h.height, maxPixels)) return false;
    const int base = h.imageType & ~8;
    const bool rle = h.imageType & 8;
    // Rounds bits up to whole bytes: depth 15 gives 2, and depth 24 gives 3.
    const int pixelBytes = (h.depth + 7) / 8;

    formats::ByteReader in(file);
    in.Seek(kHeaderSize);
    if (!in.Skip(h.idLength)) return false;
    std::vector<Bgra> palette;
    if (h.mapType == 1) {
      const int entryBytes = (h.mapEntryBits + 7) / 8;
      // For example, 256 entries of 24 bits take 768 bytes.
      const size_t mapSize = static_cast<size_t>(h.mapLength) * entryBytes;
      if (in.Remaining() < mapSize) return false;
      if (base == 1) {
        // Indices start at mapFirst, and entries below it are left default-constructed. For
        // non-mapped images the map is skipped unread.
        palette.resize(h.mapFirst + h.mapLength);
        for (int i = 0; i < h.mapLength; ++i)
          palette[h.mapFirst + i] = Colour(in.Current() + i * entryBytes, h.mapEntryBits);
      }
      in.Skip(mapSize);
    }

    // Whether the top/bottom flags are set, and the alpha bits the descriptor names.
    const int alphaBits = h.descriptor & 15;
    // Bit 5 puts the first stored row at the top, and bit 4 puts the first stored column at the
    // right.
    const bool topDown = h.descriptor & 0x20;
    const bool rightToLeft = h.descriptor & 0x10;

    // Width and height are at most 65535, so the product fits in size_t.
    const size_t pixelCount = static_cast<size_t>(h.width) * h.height;
    // Even RLE needs one byte per 128 pixels: refuse files that cannot hold the image.
    if ((rle ? pixelCount / 128 : pixelCount * pixelBytes) > in.Remaining()) return false;
    std::vector<uint8_t> pixels(pixelCount * pixelBytes);
    if (!rle) {
      in.Bytes(pixels.data(), pixels.size());
    } else {
      size_t pos = 0;
      while (pos < pixels.size()) {
        uint8_t packet;
        if (!in.U8(packet)) return false;
        // The low seven bits hold the count minus one, so a packet covers 1 to 128 pixels. The top
        // bit selects a repeated single value rather than literal pixels.
        size_t count = static_cast<size_t>(packet & 0x7F) + 1;
        // Clamping stops the last packet from writing past the buffer. For example, with 10 pixels
        // left, a 128-pixel packet writes 10.
        count = std::min(count, (pixels.size() - pos) / pixelBytes);
        if (packet & 0x80) {
          uint8_t value[4];
          if (!in.Bytes(value, pixelBytes)) return false;
          for (size_t i = 0; i < count; ++i, pos += pixelBytes)
            std::copy(value, value + pixelBytes, pixels.begin() + pos);
        } else {
          if (!in.Bytes(pixels.data() + pos, count * pixelBytes)) return false;
          pos += count * pixelBytes;
        }
      }
    }

    if (!formats::AllocateFrame(bitmap, h.width, h.height, PixelFormat::pf24RGB, maxPixels))
      return false;
    // Alpha counts where the file says it has some: 32-bit pixels or map
    // entries, 16-bit ones with an attribute bit, gray with a second byte.
    const int colourBits = base == 1 ? h.mapEntryBits : h.depth;
    bool useAlpha =
        (base == 3 && h.depth == 16) || colourBits == 32 || (colourBits == 16 && alphaBits == 1);
    std::unique_ptr<Bitmap> alpha = useAlpha ? formats::MakeAlphaPlane(bitmap) : nullptr;
    bool anyAlpha = false;
    for (int row = 0; row < h.height; ++row) {
      // By default rows are stored bottom-up, so stored row 0 lands on the last bitmap row.
      const int y = topDown ? row : h.height - 1 - row;
      const uint8_t* src = pixels.data() + static_cast<size_t>(row) * h.width * pixelBytes;
      for (int col = 0; col < h.width; ++col) {
        const int x = rightToLeft ? h.width - 1 - col : col;
        const uint8_t* p = src + static_cast<size_t>(col) * pixelBytes;
        Bgra c;
        if (base == 1) {
          // Indices at or beyond the palette size skip the lookup.
          const size_t index = h.depth == 8 ? p[0] : GetU16LE(p);
          if (index < palette.size()) c = palette[index];
        } else if (base == 2) {
          c = Colour(p, h.depth);
        } else {
          // For 16-bit gray, the second byte is the alpha.
          c = Bgra{p[0], p[0], p[0], h.depth == 16 ? p[1] : uint8_t{255}};
        }
        formats::PutBgr(bitmap, x, y, c.b, c.g, c.r);
        if (alpha) alpha->Row(y)[x] = c.a;
        // Tracks whether any pixel had nonzero alpha, so the plane is attached only if some alpha
        // is nonzero.
        anyAlpha = anyAlpha || c.a != 0;
      }
    }
    // Writers that leave the alpha bytes zero mean an opaque image.
    if (alpha && anyAlpha) formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    formats::SetSize(params, h.width, h.height);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeTgaReader() { return std::make_unique<TgaReader>(); }

}  // namespace pictavo
