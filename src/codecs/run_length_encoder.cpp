#include "codecs/run_length_encoder.h"

#include <cstring>

namespace pictavo {

namespace {
constexpr size_t kMaxRun = 128;
constexpr uint8_t kEndOfData = 128;
}  // namespace

size_t RunLengthEncode(const uint8_t* source, size_t length, uint8_t* destination) {
  uint8_t* out = destination;
  size_t i = 0;
  while (i < length) {
    const uint8_t value = source[i];
    size_t k = i + 1;
    while (k < length && source[k] == value && k - i < kMaxRun) ++k;
    const size_t r = k - i;
    if (r >= 2) {
      *out++ = static_cast<uint8_t>(257 - r);
      *out++ = value;
      i = k;
      continue;
    }
    // A literal stops at the first byte equal to its predecessor and keeps
    // that predecessor: the following repeat starts one byte late. This is
    // the established output, so it is kept byte for byte.
    size_t p = i + 1;
    while (p < length && source[p - 1] != source[p] && p - i < kMaxRun) ++p;
    const size_t count = p - i;
    *out++ = static_cast<uint8_t>(count - 1);
    std::memcpy(out, source + i, count);
    out += count;
    i = p;
  }
  *out++ = kEndOfData;
  return static_cast<size_t>(out - destination);
}

}  // namespace pictavo
