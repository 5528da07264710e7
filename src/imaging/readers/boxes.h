#pragma once

// Boxes of the ISO base media file format, which HEIF and JP2 files are
// made of: a 32-bit size (1: a 64-bit size follows; 0: to the end), a
// four-character type, then the body.

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/readers/format_reader.h"

namespace pictavo::formats {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

struct Box {
  uint32_t type = 0;
  ByteView body;
};

// The boxes directly inside a range; stops at the first malformed header.
std::vector<Box> ChildBoxes(ByteView range);

// The body of the first box of that type.
std::optional<ByteView> FindBox(const std::vector<Box>& boxes, uint32_t type);

}  // namespace pictavo::formats
