#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavo {

// Bytes owned by someone else.
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

}  // namespace pictavo
