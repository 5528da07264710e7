// ZSoft PCX pages and the DCX container of PCX pages.

#include <algorithm>
#include <array>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/pcx_decoder.h"

namespace pictavo {
namespace {

using formats::Bgra;
using formats::GetU16LE;
using formats::GetU32LE;

// The fixed PCX header; pixel data start right after it, and a page must be longer than this to
// hold any.
constexpr size_t kHeaderSize = 128;
// A DCX file must begin with this value as a little-endian 32-bit number, followed by its table of
// page offsets.
constexpr uint32_t kDcxMagic = 987654321;
// The page table is read for at most this many entries; Probe reads one more slot so that a
// terminating zero after a full table still fits.
constexpr size_t kMaxDcxPages = 1023;

// Expands the RLE (or plain) data into exactly out.size() bytes; false when
// the data end first.
bool Unpack(const uint8_t* data, size_t size, bool rle, std::vector<uint8_t>& out) {
  // in walks the source bytes and pos walks the output; they advance at different rates under RLE.
  size_t in = 0;
  size_t pos = 0;
  // Plain data need at least out.size() bytes; any bytes after those are left unread.
  if (!rle) {
    if (size < out.size()) return false;
    std::copy(data, data + out.size(), out.begin());
    return true;
  }
  while (pos < out.size()) {
    if (in >= size) return false;
    uint8_t value = data[in++];
    size_t count = 1;
    // A byte with both top bits set is a run: its low six bits are the count and the next byte is
    // the value, so 0xC5 0x20 writes five 0x20 bytes; 0xC0 has count 0 and writes nothing but
    // still uses up its value byte.
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (in >= size) return false;
      value = data[in++];
    }
    // Runs that spill past the last line are cut.
    for (; count > 0 && pos < out.size(); --count) out[pos++] = value;
  }
  // Input left over once out is full, such as a trailing palette, is ignored.
  return true;
}

class PcxReader : public FormatReader {
 public:
  // A null bitmap makes DecodePcxPage check only the header, so a valid header counts as one
  // frame.
  int FrameCount(ByteView file) const override {
    return DecodePcxPage(file, nullptr, nullptr, 0) ? 1 : 0;
  }
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    // A PCX file holds one page, so any frame other than 0 is refused.
    if (params.FrameIndex != 0) return false;
    return DecodePcxPage(file, &bitmap, &params, maxPixels);
  }
};

// Page offsets of a DCX table that lie inside the file; head holds the
// start of a file of fileSize bytes, the table at least.
std::vector<uint32_t> DcxPages(ByteView head, uint64_t fileSize) {
  std::vector<uint32_t> pages;
  // Without the magic and room for at least one entry the table is empty.
  if (!head.data || head.size < 8 || GetU32LE(head.data) != kDcxMagic) return pages;
  // The table ends at its limit or where head runs out, whichever comes first.
  for (size_t i = 0; i < kMaxDcxPages && 4 + 4 * i + 4 <= head.size; ++i) {
    const uint32_t offset = GetU32LE(head.data + 4 + 4 * i);
    // A zero offset ends the table.
    if (offset == 0) break;
    // One offset at or past the end of the file discards the whole table, not just that entry, so
    // the frame count becomes 0.
    if (offset >= fileSize) return {};
    pages.push_back(offset);
  }
  return pages;
}

class DcxReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    return static_cast<int>(DcxPages(file, file.size).size());
  }
  bool ProbesHeaderOnly() const override { return true; }
  FrameProbe Probe(ByteSource& source, int /*frame*/) const override {
    // Only the magic and up to 1024 offsets are read, not the pages themselves.
    const std::vector<uint8_t> head = ReadRange(source, 0, 4 + 4 * (kMaxDcxPages + 1));
    FrameProbe probe;
    // Offsets are checked against the real file size even though only the head was read.
    probe.FrameCount = static_cast<int>(DcxPages({head.data(), head.size()}, source.Size()).size());
    return probe;
  }
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    const std::vector<uint32_t> pages = DcxPages(file, file.size);
    // A negative frame index or one past the table is refused.
    if (params.FrameIndex < 0 || static_cast<size_t>(params.FrameIndex) >= pages.size())
      return false;
    const uint32_t start = pages[params.FrameIndex];
    // A page ends where the next one starts when that lies beyond it.
    size_t end = file.size;
    // With offsets 1000 and 5000, page 0 covers bytes 1000 to 4999; the last page, and any page
    // whose next offset does not lie beyond it, run to the end of the file.
    if (static_cast<size_t>(params.FrameIndex) + 1 < pages.size() &&
        pages[params.FrameIndex + 1] > start)
      end = pages[params.FrameIndex + 1];
    // DcxPages keeps only offsets below file.size, so end - start is at least 1.
    return DecodePcxPage(ByteView{file.data + start, end - start}, &bitmap, &params, maxPixels);
  }
};

}  // namespace

// With a null bitmap only the header is validated and params is not touched; otherwise the whole
// page is decoded. DcxReader hands it a slice of the file that starts at the page.
bool DecodePcxPage(ByteView file, Bitmap* bitmap, ImageParams* params, uint64_t maxPixels) {
  if (!file.data || file.size <= kHeaderSize) return false;
  const uint8_t* h = file.data;
  // The first byte must be 0x0A, the version at most 5 and the encoding 0 (plain) or 1 (RLE).
  if (h[0] != 0x0A || h[1] > 5 || h[2] > 1) return false;
  const bool rle = h[2] == 1;
  const int bits = h[3];
  const int xMin = GetU16LE(h + 4), yMin = GetU16LE(h + 6);
  const int xMax = GetU16LE(h + 8), yMax = GetU16LE(h + 10);
  const int dpiX = GetU16LE(h + 12), dpiY = GetU16LE(h + 14);
  const int planes = h[65];
  const size_t bytesPerLine = GetU16LE(h + 66);
  if (xMax < xMin || yMax < yMin) return false;
  // The window bounds are inclusive, so xMin 0 and xMax 639 give a width of 640.
  const int width = xMax - xMin + 1;
  const int height = yMax - yMin + 1;

  // Three layouts are accepted: 1-bit in 1 to 4 planes, 2-, 4- or 8-bit packed in one plane, and
  // 8-bit RGB in 3 planes or RGBA in 4.
  const bool planar1 = bits == 1 && planes >= 1 && planes <= 4;
  const bool packed = (bits == 2 || bits == 4 || bits == 8) && planes == 1;
  const bool rgb = bits == 8 && (planes == 3 || planes == 4);
  if (!planar1 && !packed && !rgb) return false;
  // Each plane's line must hold width × bits bits; a 100-pixel line at 4 bits needs a bytesPerLine
  // of at least 50.
  if (bytesPerLine * 8 < static_cast<size_t>(width) * bits) return false;
  if (!bitmap) return true;
  if (!FrameFits(width, height, maxPixels)) return false;

  // A row's planes follow one another, bytesPerLine each, and any padding bytes past the width are
  // decoded but never shown.
  const size_t lineSize = bytesPerLine * planes;
  // An RLE byte pair gives at most 63 bytes: data that cannot fill the image
  // are refused before the store is made.
  const uint64_t needed = static_cast<uint64_t>(lineSize) * height;
  const uint64_t available = file.size - kHeaderSize;
  // For example, 630000 bytes of RLE output need at least 10000 data bytes after the header.
  if ((rle ? needed / 63 : needed) > available) return false;

  std::vector<uint8_t> data(static_cast<size_t>(needed));
  if (!Unpack(file.data + kHeaderSize, file.size - kHeaderSize, rle, data)) return false;

  // The header palette holds 16 RGB triples starting at byte 16; entries 16 to 255 stay zero.
  std::array<Bgra, 256> palette{};
  for (int i = 0; i < 16; ++i) {
    palette[i].r = h[16 + 3 * i];
    palette[i].g = h[17 + 3 * i];
    palette[i].b = h[18 + 3 * i];
  }
  if (bits == 8 && planes == 1) {
    // The 256-colour palette follows a 0x0C mark at the end; without one the
    // page is read as gray.
    if (file.size >= kHeaderSize + 769 && file.data[file.size - 769] == 0x0C) {
      const uint8_t* p = file.data + file.size - 768;
      for (int i = 0; i < 256; ++i) palette[i] = Bgra{p[3 * i + 2], p[3 * i + 1], p[3 * i], 255};
    } else {
      for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        palette[i] = Bgra{v, v, v, 255};
      }
    }
  }

  formats::SetSize(*params, width, height);
  // Resolution is kept only when both values are non-zero.
  if (dpiX > 0 && dpiY > 0) {
    params->DpiX = dpiX;
    params->DpiY = dpiY;
  }

  // One 1-bit plane is copied into pf1g with its bits as stored, most significant bit first.
  if (planar1 && planes == 1) {
    if (!formats::AllocateFrame(*bitmap, width, height, PixelFormat::pf1g, maxPixels)) return false;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = bitmap->Row(y);
      std::fill(row, row + bitmap->RowLength(), 0);
      // Only the (width + 7) / 8 bytes that hold pixels are copied; a width of 10 copies 2 bytes.
      std::copy(data.begin() + y * lineSize, data.begin() + y * lineSize + (width + 7) / 8, row);
      // Bits past the width stay clear.
      if (width % 8) row[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    }
    return true;
  }

  // Every other layout is expanded to 24-bit colour.
  if (!formats::AllocateFrame(*bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
    return false;
  std::unique_ptr<Bitmap> alpha;
  // The fourth plane of 8-bit RGB holds alpha.
  if (rgb && planes == 4) alpha = formats::MakeAlphaPlane(*bitmap);
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = data.data() + y * lineSize;
    for (int x = 0; x < width; ++x) {
      if (rgb) {
        // Planes are stored in the order red, green, blue, while PutBgr takes blue first.
        formats::PutBgr(*bitmap, x, y, line[2 * bytesPerLine + x], line[bytesPerLine + x], line[x]);
        if (alpha) alpha->Row(y)[x] = line[3 * bytesPerLine + x];
        continue;
      }
      int index = 0;
      if (planar1) {
        for (int p = 0; p < planes; ++p)
          index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        // Pixels are packed from the most significant bit; at 4 bits, x = 3 starts at bit 12,
        // which is byte 1 with shift 0 and mask 0xF, so it is the low nibble of byte 1.
        index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      }
      const Bgra& c = palette[index];
      formats::PutBgr(*bitmap, x, y, c.b, c.g, c.r);
    }
  }
  formats::AttachAlphaIfUsed(*bitmap, std::move(alpha));
  return true;
}

std::unique_ptr<FormatReader> MakePcxReader() { return std::make_unique<PcxReader>(); }
std::unique_ptr<FormatReader> MakeDcxReader() { return std::make_unique<DcxReader>(); }

}  // namespace pictavo
