#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/byte_sink.h"

namespace pictavo {

struct LzwState;
struct LzwStateDeleter {
  void operator()(LzwState* state) const;
};
using LzwStatePtr = std::unique_ptr<LzwState, LzwStateDeleter>;

// Call once per block with state empty before the first; then once with
// block null and length 0 to finish the code stream and release the state.
void LzwEncode(const uint8_t* block, size_t length, ByteSink& out, LzwStatePtr& state);

}  // namespace pictavo
