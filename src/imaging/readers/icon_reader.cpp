// Windows icon and cursor resources: every image of the directory is a frame,
// stored either as a device-independent bitmap with an AND mask or as PNG.

#include <algorithm>
#include <array>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/formats_png.h"
#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

using formats::GetU16LE;
using formats::GetU32LE;

// After the 6-byte header, each directory entry takes 16 bytes; the data size is at entry byte 8
// and the offset at byte 12. The entry cap bounds Probe's read to 6 + 4096 * 16 = 65542 bytes.
constexpr size_t kEntrySize = 16;
constexpr size_t kMaxEntries = 4096;

struct IconEntry {
  uint32_t size = 0;
  uint32_t offset = 0;
};

// head holds the start of a file of fileSize bytes, the directory at least.
std::vector<IconEntry> Directory(ByteView head, uint64_t fileSize, int type) {
  std::vector<IconEntry> entries;
  if (!head.data || head.size < 6) return entries;
  // The first word must be 0 and the second must equal the reader's type: 1 for icons, 2 for
  // cursors, as the factories below pass.
  if (GetU16LE(head.data) != 0 || GetU16LE(head.data + 2) != type) return entries;
  const size_t count = GetU16LE(head.data + 4);
  // The whole directory must lie in head; for example, 3 entries need 6 + 48 = 54 bytes.
  if (count == 0 || count > kMaxEntries || 6 + count * kEntrySize > head.size) return entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = head.data + 6 + i * kEntrySize;
    IconEntry entry{GetU32LE(e + 8), GetU32LE(e + 12)};
    // Written as a subtraction so that offset + size cannot wrap. A single bad entry empties the
    // whole result, so the file then reports no frames.
    if (entry.size == 0 || entry.offset >= fileSize || entry.size > fileSize - entry.offset)
      return {};
    entries.push_back(entry);
  }
  return entries;
}

// A bottom-up DIB of twice the image height: colour rows, then the AND mask
// (1 = transparent). 32-bit images carry their own alpha unless it is all 0.
bool DecodeDib(const uint8_t* data, size_t size, Bitmap& bitmap, uint64_t maxPixels) {
  formats::ByteReader in(data, size);
  uint32_t headerSize;
  // A header of at least 40 bytes that lies within size keeps the fixed reads below, which reach
  // byte 35, in bounds.
  if (!in.U32LE(headerSize) || headerSize < 40 || headerSize > size) return false;
  const int32_t width = static_cast<int32_t>(GetU32LE(data + 4));
  const int32_t doubleHeight = static_cast<int32_t>(GetU32LE(data + 8));
  const int bits = GetU16LE(data + 14);
  const uint32_t compression = GetU32LE(data + 16);
  uint32_t colours = GetU32LE(data + 32);
  // The stored height covers both the colour rows and the mask, so it must be even; 64 gives 32
  // image rows.
  if (width <= 0 || doubleHeight <= 0 || doubleHeight % 2 != 0) return false;
  const int height = doubleHeight / 2;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // Bit-field masks on 32-bit icons are the standard BGRA layout in practice.
  if (compression != 0 && !(compression == 3 && bits == 32)) return false;
  if (!FrameFits(width, height, maxPixels)) return false;

  std::array<formats::Bgra, 256> palette{};
  size_t pos = headerSize;
  // For bit-field compression with a 40-byte header, three 4-byte colour masks follow the header
  // and are skipped.
  if (compression == 3 && headerSize == 40) pos += 12;
  if (bits <= 8) {
    const uint32_t maxColours = 1u << bits;
    // A count of 0, or one too large, means the full palette; 4-bit data then reads 16 entries of
    // 4 bytes in blue, green, red, unused order.
    if (colours == 0 || colours > maxColours) colours = maxColours;
    if (pos + 4ull * colours > size) return false;
    for (uint32_t i = 0; i < colours; ++i)
      palette[i] =
          formats::Bgra{data[pos + 4 * i], data[pos + 4 * i + 1], data[pos + 4 * i + 2], 255};
    pos += 4 * colours;
  }
  const size_t colourRow = AlignedRowLength(width, bits);
  const size_t maskRow = AlignedRowLength(width, 1);
  const uint64_t colourBytes = static_cast<uint64_t>(colourRow) * height;
  if (pos + colourBytes > size) return false;
  // Some writers leave the mask out; the image is then opaque.
  const bool hasMask = pos + colourBytes + static_cast<uint64_t>(maskRow) * height <= size;
  const uint8_t* colour = data + pos;
  const uint8_t* mask = colour + colourBytes;

  if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels)) return false;
  auto alpha = formats::MakeAlphaPlane(bitmap);
  if (!alpha) return false;
  bool ownAlpha = false;
  // Stops at the first row with any nonzero alpha byte; an all-zero alpha channel falls back to
  // the mask.
  if (bits == 32) {
    for (int y = 0; y < height && !ownAlpha; ++y) {
      // Rows are stored bottom-up, so output row y comes from stored row height - 1 - y.
      const uint8_t* src = colour + static_cast<size_t>(height - 1 - y) * colourRow;
      for (int x = 0; x < width; ++x)
        if (src[4 * x + 3] != 0) ownAlpha = true;
    }
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = colour + static_cast<size_t>(height - 1 - y) * colourRow;
    const uint8_t* maskLine = mask + static_cast<size_t>(height - 1 - y) * maskRow;
    uint8_t* a = alpha->Row(y);
    for (int x = 0; x < width; ++x) {
      formats::Bgra c;
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // Pixels are packed from the high bits down. For 4 bits at x = 3: bit 12, byte 1, shift 8
        // - 4 - 4 = 0, mask 15, so the low nibble.
        c = palette[(src[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)];
      } else {
        const uint8_t* p = src + static_cast<size_t>(x) * (bits / 8);
        c = formats::Bgra{p[0], p[1], p[2], bits == 32 ? p[3] : uint8_t{255}};
      }
      formats::PutBgr(bitmap, x, y, c.b, c.g, c.r);
      if (ownAlpha) {
        a[x] = c.a;
      } else if (hasMask && ((maskLine[x / 8] >> (7 - x % 8)) & 1)) {
        a[x] = 0;
      }
    }
  }
  formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
  return true;
}

class IconReader : public FormatReader {
 public:
  explicit IconReader(int type) : m_type(type) {}

  int FrameCount(ByteView file) const override {
    // The whole file serves as the head, so the directory is checked against its full size.
    return static_cast<int>(Directory(file, file.size, m_type).size());
  }

  bool ProbesHeaderOnly() const override { return true; }
  FrameProbe Probe(ByteSource& source, int /*frame*/) const override {
    // Reads only as much as the largest allowed directory, yet entries are still checked against
    // the source's full size.
    const std::vector<uint8_t> head = ReadRange(source, 0, 6 + kMaxEntries * kEntrySize);
    FrameProbe probe;
    probe.FrameCount =
        static_cast<int>(Directory({head.data(), head.size()}, source.Size(), m_type).size());
    return probe;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    const std::vector<IconEntry> entries = Directory(file, file.size, m_type);
    if (params.FrameIndex < 0 || static_cast<size_t>(params.FrameIndex) >= entries.size())
      return false;
    const IconEntry& e = entries[params.FrameIndex];
    const uint8_t* data = file.data + e.offset;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Entries that start with the PNG signature go to the PNG decoder; all others are parsed as a
    // DIB.
    const bool png = e.size >= 8 && std::equal(kPngSignature, kPngSignature + 8, data);
    if (!(png ? formats::DecodePng(data, e.size, bitmap, maxPixels)
              : DecodeDib(data, e.size, bitmap, maxPixels)))
      return false;
    formats::SetSize(params, bitmap.Width(), bitmap.Height());
    return true;
  }

 private:
  int m_type;
};

}  // namespace

std::unique_ptr<FormatReader> MakeIconReader() { return std::make_unique<IconReader>(1); }
std::unique_ptr<FormatReader> MakeCursorReader() { return std::make_unique<IconReader>(2); }

}  // namespace pictavo
