// Feeds arbitrary bytes to the stream encoders: run-length and LZW output must
// decode back to the input, fax encoding of any rows must end on a byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/ccitt_encoder.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length_encoder.h"

namespace {

using namespace pictavo;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Decodes by hand: a length byte n below 128 copies the next n + 1 bytes, one above 128 repeats
// the next byte 257 - n times (254 gives 3), and 128 ends the stream.
void RunLength(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(RunLengthBound(size));
  out.resize(RunLengthEncode(data, size, out.data()));
  std::vector<uint8_t> decoded;
  size_t i = 0;
  while (i < out.size() && out[i] != 128) {
    const int length = out[i++];
    if (length < 128) {
      Check(i + length + 1 <= out.size());
      decoded.insert(decoded.end(), out.begin() + i, out.begin() + i + length + 1);
      i += length + 1;
    } else {
      Check(i < out.size());
      decoded.insert(decoded.end(), 257 - length, out[i++]);
    }
  }
  // The end byte must be the last byte, with nothing after it.
  Check(i + 1 == out.size());
  Check(decoded == std::vector<uint8_t>(data, data + size));
}

// Reads codes most significant bit first; 256 clears the table and 257 ends it, the table starts
// at 258 entries, and codes grow from 9 to at most 12 bits.
std::vector<uint8_t> LzwDecode(const std::vector<uint8_t>& in) {
  std::vector<std::vector<uint8_t>> table;
  std::vector<uint8_t> out;
  size_t bit = 0;
  int width = 9, previous = -1;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  while (bit + width <= in.size() * 8) {
    int code = 0;
    for (int b = 0; b < width; ++b, ++bit)
      code = (code << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1);
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    if (code == 257) return out;
    const int size = static_cast<int>(table.size());
    Check(code <= size && (previous >= 0 || code < 256));
    std::vector<uint8_t> entry = code < size ? table[code] : table[previous];
    // A code equal to the next free entry stands for the previous string plus its own first byte.
    if (code == size) entry.push_back(entry[0]);
    if (previous >= 0) {
      std::vector<uint8_t> added = table[previous];
      added.push_back(entry[0]);
      table.push_back(added);
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = code;
    // The width grows one code early: when the table reaches 511 entries, 511 + 1 >= 512, so the
    // next code is 10 bits.
    if (static_cast<int>(table.size()) + 1 >= (1 << width) && width < 12) ++width;
  }
  // Running out of bits before code 257 means the stream was never closed.
  Check(false);  // no end code
  return out;
}

void Lzw(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // The first byte sets a chunk size from 1 to 256, so chunk boundaries fall at varied places in
  // the input.
  const size_t blockSize = 1 + data[0];
  MemorySink sink;
  LzwStatePtr state;
  for (size_t i = 1; i < size; i += blockSize)
    LzwEncode(data + i, std::min(blockSize, size - i), sink, state);
  // An empty call with nullptr flushes the stream and ends it.
  LzwEncode(nullptr, 0, sink, state);
  Check(LzwDecode(sink.Bytes()) == std::vector<uint8_t>(data + 1, data + size));
}

void Fax(const uint8_t* data, size_t size) {
  if (size < 3) return;
  // Two bytes give a width from 1 to 6000, and the third picks the encoder (bit 0) and the fill
  // order (bit 1).
  const int width = 1 + ((data[0] << 8 | data[1]) % 6000);
  const bool g4 = data[2] & 1;
  const int fillOrder = data[2] & 2 ? 2 : 1;
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  MemorySink sink;
  FaxEncodeState state;
  bool abort = false;
  auto encode = g4 ? FaxEncodeG4 : FaxEncodeG32D;
  std::vector<uint8_t> row(rowBytes);  // exact size: overreads show
  // Trailing bytes short of a whole row are dropped.
  for (size_t i = 3; i + rowBytes <= size; i += rowBytes) {
    std::copy(data + i, data + i + rowBytes, row.begin());
    encode(row.data(), width, sink, fillOrder, abort, state);
  }
  // A null row ends the stream; afterwards no bits may be pending and no reference row kept.
  encode(nullptr, 0, sink, fillOrder, abort, state);
  Check(!abort && state.CarryBits == 0 && !state.HasReference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the encoder and is not passed on.
  switch (data[0] % 3) {
    case 0:
      RunLength(data + 1, size - 1);
      break;
    case 1:
      Lzw(data + 1, size - 1);
      break;
    default:
      Fax(data + 1, size - 1);
      break;
  }
  return 0;
}
