#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/byte_sink.h"

namespace pictavo {

// Codes 9 to 12 bits wide, most significant bit first, width growing one code
// early (PDF LZWDecode with EarlyChange 1).
struct LzwEncoderState;
struct LzwStateDeleter {
  void operator()(LzwEncoderState* state) const;
};
using LzwStatePtr = std::unique_ptr<LzwEncoderState, LzwStateDeleter>;

// Call once per block with state empty before the first; then once with
// block null and length 0 to finish the code stream and release the state.
// A finishing call on an empty state writes a valid empty stream.
void LzwEncode(const uint8_t* block, size_t length, ByteSink& out, LzwStatePtr& state);

}  // namespace pictavo
