#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavo {

// Largest output RunLengthEncode can produce for length input bytes. Every
// literal but a final one holds at least two bytes, so the worst case is one
// length byte per two input bytes (e.g. A B B C C D D ...), plus the end byte.
inline size_t RunLengthBound(size_t length) { return length + (length + 1) / 2 + 1; }

// PackBits-style runs ending with the end byte 128; returns bytes written.
// destination must hold RunLengthBound(length) bytes.
size_t RunLengthEncode(const uint8_t* source, size_t length, uint8_t* destination);

}  // namespace pictavo
