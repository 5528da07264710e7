/*
 * Builds a Windows Metafile in memory that draws two filled rectangles. Record serializes each
 * drawing record, and MakeWmf collects them before writing the 9-word standard header. When asked,
 * it first writes a placeable header with its XOR checksum.
 */
#include "support/metafile_fixtures.h"

#include <initializer_list>

#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

void Record(Bytes& b, uint16_t function, std::initializer_list<uint16_t> words) {
  // The size is counted in 16-bit words: two for this size field, one for the function, and one
  // per parameter. For example, Rectangle with four parameters is 7 words.
  PutLE32(b, 3 + words.size());
  PutLE16(b, function);
  for (uint16_t w : words) PutLE16(b, w);
}

}  // namespace

Bytes MakeWmf(bool placeable) {
  Bytes records;
  Record(records, 0x020B, {0, 0});                  // SetWindowOrg
  Record(records, 0x020C, {720, 1440});             // SetWindowExt (y, x)
  Record(records, 0x02FC, {0, 0x00FF, 0x0000, 0});  // CreateBrushIndirect solid red
  Record(records, 0x012D, {0});                     // SelectObject brush
  Record(records, 0x02FA, {5, 0, 0, 0, 0});         // CreatePenIndirect PS_NULL
  Record(records, 0x012D, {1});                     // SelectObject pen
  Record(records, 0x041B, {720, 720, 0, 0});        // Rectangle bottom, right, top, left
  Record(records, 0x02FC, {0, 0x0000, 0x00FF, 0});  // CreateBrushIndirect solid blue
  Record(records, 0x012D, {2});                     // SelectObject brush
  Record(records, 0x041B, {720, 1440, 0, 720});
  Record(records, 0x0000, {});  // EOF

  Bytes b;
  if (placeable) {
    Bytes p;
    PutLE32(p, 0x9AC6CDD7);
    PutLE16(p, 0);
    // Bounding box of left, top, right, bottom, followed by 1440 units per inch.
    for (uint16_t v : {0, 0, 1440, 720}) PutLE16(p, v);
    PutLE16(p, 1440);
    PutLE32(p, 0);
    uint16_t sum = 0;
    // The checksum XORs the ten little-endian words written so far.
    for (size_t i = 0; i < p.size(); i += 2) sum ^= static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
    PutLE16(p, sum);
    b = p;
  }
  PutLE16(b, 1);
  PutLE16(b, 9);
  PutLE16(b, 0x0300);
  // The file size is in words and excludes the placeable header. Every record has an even byte
  // count, so halving is exact.
  PutLE32(b, 9 + records.size() / 2);
  // Three objects are created: two brushes and one pen, in slots 0, 1 and 2.
  PutLE16(b, 3);
  // The largest record is CreatePenIndirect, at 3 + 5 = 8 words.
  PutLE32(b, 8);
  PutLE16(b, 0);
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

}  // namespace pictavo::test
