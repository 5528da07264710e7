/*
 * Finds the largest canvas, in pixels, that a box-structured file's derived grid or overlay items
 * declare, without decoding any image. It walks the top-level meta box, maps item ids to types
 * from iinf and to the start of their data from iloc, in the file or in idat, and reads each
 * derived item's header for its width and height. A derived item whose data cannot be found or
 * read counts as kUnknownCanvas; a file with no meta, iinf or iloc gives 0.
 */
#include "imaging/readers/heif_canvas.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "imaging/readers/boxes.h"
#include "imaging/readers/formats_support.h"

namespace pictavo::formats {
namespace {

// Body of a full box without its version and flags.
ByteView AfterVersion(ByteView body, uint8_t& version, uint32_t& flags) {
  // The null view makes every later read from the result fail.
  if (body.size < 4) return ByteView{nullptr, 0};
  version = body.data[0];
  flags = (uint32_t(body.data[1]) << 16) | (uint32_t(body.data[2]) << 8) | body.data[3];
  return ByteView{body.data + 4, body.size - 4};
}

// Reads `bytes` big-endian bytes; a width of 0 reads nothing and leaves v at 0, so absent iloc
// fields come out zero. The bytes 01 02 give 258.
bool ReadSized(ByteReader& r, int bytes, uint64_t& v) {
  v = 0;
  for (int i = 0; i < bytes; ++i) {
    uint8_t b;
    if (!r.U8(b)) return false;
    v = (v << 8) | b;
  }
  return true;
}

// item id -> item type, from 'infe' version 2 and 3 entries.
std::map<uint32_t, uint32_t> ItemTypes(ByteView iinf) {
  std::map<uint32_t, uint32_t> types;
  uint8_t version;
  uint32_t flags;
  ByteView rest = AfterVersion(iinf, version, flags);
  const size_t countBytes = version == 0 ? 2 : 4;
  if (rest.size < countBytes) return types;
  for (const Box& infe : ChildBoxes(ByteView{rest.data + countBytes, rest.size - countBytes})) {
    if (infe.type != FourCC("infe")) continue;
    uint8_t v;
    uint32_t f;
    ByteReader r(AfterVersion(infe.body, v, f));
    // Entries of versions 0 and 1 carry no item type, so their items are left out.
    if (v < 2) continue;
    uint64_t id;
    uint16_t protection;
    uint32_t type;
    if (ReadSized(r, v == 2 ? 2 : 4, id) && r.U16BE(protection) && r.U32BE(type))
      types[static_cast<uint32_t>(id)] = type;
  }
  return types;
}

// The first bytes of an item's data, from its first extent; empty when the
// item is stored in a way not read here.
std::map<uint32_t, ByteView> ItemStarts(ByteView iloc, ByteView file, ByteView idat) {
  std::map<uint32_t, ByteView> starts;
  uint8_t version;
  uint32_t flags;
  ByteReader r(AfterVersion(iloc, version, flags));
  uint8_t sizes1, sizes2;
  if (version > 2 || !r.U8(sizes1) || !r.U8(sizes2)) return starts;
  // Each field width in bytes comes from one nibble; the index field exists only from version 1.
  const int offsetSize = sizes1 >> 4, lengthSize = sizes1 & 15, baseSize = sizes2 >> 4;
  const int indexSize = version >= 1 ? (sizes2 & 15) : 0;
  uint64_t count;
  if (!ReadSized(r, version < 2 ? 2 : 4, count)) return starts;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t id, method = 0, dataRef, base, extents;
    if (!ReadSized(r, version < 2 ? 2 : 4, id)) break;
    if (version >= 1 && !ReadSized(r, 2, method)) break;
    if (!ReadSized(r, 2, dataRef) || !ReadSized(r, baseSize, base) || !ReadSized(r, 2, extents))
      break;
    for (uint64_t e = 0; e < extents; ++e) {
      uint64_t index, offset, length;
      if (!ReadSized(r, indexSize, index) || !ReadSized(r, offsetSize, offset) ||
          !ReadSized(r, lengthSize, length))
        return starts;
      // Only the first extent is kept, but the later ones must still be read to reach the next
      // item.
      if (e != 0) continue;
      // Construction method 0 reads from the file and 1 from idat; any other gives a null view and
      // the item is left out.
      const ByteView source = (method & 15) == 0 ? file : (method & 15) == 1 ? idat : ByteView{};
      const uint64_t at = base + offset;
      // at < base catches base + offset wrapping past 64 bits.
      if (!source.data || at < base || at > source.size) continue;
      const uint64_t available = source.size - at;
      // Length 0 runs to the end of the source; otherwise the view is cut to what remains: offset
      // 100 in a 150-byte file with length 80 gives 50 bytes.
      const uint64_t wanted = length == 0 ? available : std::min(length, available);
      starts[static_cast<uint32_t>(id)] = ByteView{source.data + at, static_cast<size_t>(wanted)};
    }
  }
  return starts;
}

// Canvas pixels of a grid or overlay description.
uint64_t CanvasPixels(uint32_t type, ByteView data) {
  ByteReader r(data);
  uint8_t version, flags;
  if (!r.U8(version) || !r.U8(flags)) return kUnknownCanvas;
  // A grid has its rows and columns next, an overlay four 16-bit fill values.
  if (!r.Skip(type == FourCC("grid") ? 2 : 8)) return kUnknownCanvas;
  // Flag bit 0 widens width and height from 16 to 32 bits, so their product always fits in 64
  // bits.
  const int fieldSize = (flags & 1) ? 4 : 2;
  uint64_t width, height;
  if (!ReadSized(r, fieldSize, width) || !ReadSized(r, fieldSize, height)) return kUnknownCanvas;
  return width * height;
}

}  // namespace

uint64_t LargestDerivedCanvas(ByteView file) {
  const std::vector<Box> top = ChildBoxes(file);
  const std::optional<ByteView> metaBody = FindBox(top, FourCC("meta"));
  if (!metaBody) return 0;
  uint8_t version;
  uint32_t flags;
  const std::vector<Box> meta = ChildBoxes(AfterVersion(*metaBody, version, flags));
  const std::optional<ByteView> iinf = FindBox(meta, FourCC("iinf"));
  const std::optional<ByteView> iloc = FindBox(meta, FourCC("iloc"));
  if (!iinf || !iloc) return 0;
  // Without idat, items stored there get a null source and are left out of the starts.
  const ByteView idat = FindBox(meta, FourCC("idat")).value_or(ByteView{nullptr, 0});
  const std::map<uint32_t, ByteView> starts = ItemStarts(*iloc, file, idat);
  uint64_t largest = 0;
  for (const auto& [id, type] : ItemTypes(*iinf)) {
    if (type != FourCC("grid") && type != FourCC("iovl")) continue;
    const auto data = starts.find(id);
    // A grid or overlay whose data was not found counts as kUnknownCanvas rather than being
    // dropped.
    largest =
        std::max(largest, data == starts.end() ? kUnknownCanvas : CanvasPixels(type, data->second));
  }
  return largest;
}

}  // namespace pictavo::formats
