/*
 * Splits a byte range into ISO base media boxes and finds one by type. ChildBoxes walks the
 * headers one after another and keeps each body as a view into the range. FindBox scans that list
 * for the first matching box.
 */
#include "imaging/readers/boxes.h"

#include "imaging/readers/formats_support.h"

namespace pictavo::formats {

std::vector<Box> ChildBoxes(ByteView range) {
  std::vector<Box> boxes;
  ByteReader r(range);
  while (r.Remaining() >= 8) {
    const size_t start = r.Position();
    uint32_t size32 = 0, type = 0;
    r.U32BE(size32);
    r.U32BE(type);
    uint64_t size = size32;
    if (size32 == 1 && !r.U64BE(size)) break;
    if (size32 == 0) size = r.Size() - start;
    const size_t header = r.Position() - start;
    // A size smaller than its own header, or a body longer than the bytes left, ends the walk. For
    // example, size 24 with an 8-byte header takes a 16-byte body.
    if (size < header || size - header > r.Remaining()) break;
    boxes.push_back(Box{type, ByteView{r.Current(), static_cast<size_t>(size - header)}});
    r.Skip(size - header);
  }
  return boxes;
}

std::optional<ByteView> FindBox(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& b : boxes)
    if (b.type == type) return b.body;
  return std::nullopt;
}

}  // namespace pictavo::formats
