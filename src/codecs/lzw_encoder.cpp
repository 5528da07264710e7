#include "codecs/lzw_encoder.h"

#include <cstring>

namespace pictavo {

namespace {
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kLastCode = 4093;  // 4094 and 4095 stay unused
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr int kHashSize = 5003;  // prime, as in the classic compress program
constexpr size_t kOutputSize = 254;
}  // namespace

struct LzwEncoderState {
  explicit LzwEncoderState(ByteSink& sink) : out(sink) { ClearTable(); }

  ByteSink& out;
  int codeWidth = kMinWidth;
  int widthLimit = (1 << kMinWidth) - 1;
  int nextFreeCode = kFirstFreeCode;
  int currentString = -1;  // none until the first byte
  // Key (byte << 12 | string code) + 1, 0 marks an empty slot.
  int32_t keys[kHashSize];
  uint16_t codes[kHashSize];
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  uint8_t buffer[kOutputSize];
  size_t buffered = 0;

  void ClearTable() { std::memset(keys, 0, sizeof(keys)); }

  void FlushBuffer() {
    if (buffered > 0) out.Write(buffer, buffered);
    buffered = 0;
  }

  void PutByte(uint8_t value) {
    buffer[buffered++] = value;
    if (buffered == kOutputSize) FlushBuffer();
  }

  void PutCode(int code) {
    bitBuffer = (bitBuffer << codeWidth) | static_cast<uint32_t>(code);
    bitCount += codeWidth;
    while (bitCount >= 8) {
      bitCount -= 8;
      PutByte(static_cast<uint8_t>(bitBuffer >> bitCount));
    }
  }

  // Width rule after a data code: the decoder grows its width one code early.
  void GrowWidth() {
    if (nextFreeCode > widthLimit - 1 && codeWidth < kMaxWidth) {
      ++codeWidth;
      widthLimit = codeWidth == kMaxWidth ? 4095 : (1 << codeWidth) - 1;
    }
  }

  void PutDataCode(int code) {
    PutCode(code);
    GrowWidth();
  }

  void Clear() {
    ClearTable();
    nextFreeCode = kFirstFreeCode;
    PutCode(kClearCode);
    codeWidth = kMinWidth;
    widthLimit = (1 << kMinWidth) - 1;
  }

  void Encode(const uint8_t* block, size_t length) {
    size_t i = 0;
    if (currentString < 0) {
      if (length == 0) return;
      currentString = block[i++];
    }
    int ent = currentString;
    for (; i < length; ++i) {
      const int c = block[i];
      const int32_t key = ((c << 12) | ent) + 1;
      int slot = (c << 4) ^ ent;
      bool found = false;
      if (keys[slot] != 0) {
        const int step = slot == 0 ? 1 : kHashSize - slot;
        while (true) {
          if (keys[slot] == key) {
            found = true;
            break;
          }
          if (keys[slot] == 0) break;
          slot -= step;
          if (slot < 0) slot += kHashSize;
        }
      }
      if (found) {
        ent = codes[slot];
        continue;
      }
      PutDataCode(ent);
      if (nextFreeCode > kLastCode) {
        Clear();
      } else {
        keys[slot] = key;
        codes[slot] = static_cast<uint16_t>(nextFreeCode++);
      }
      ent = c;
    }
    currentString = ent;
  }

  void Finish() {
    if (currentString >= 0) PutDataCode(currentString);
    PutDataCode(kEndCode);
    if (bitCount > 0) PutByte(static_cast<uint8_t>(bitBuffer << (8 - bitCount)));
    bitCount = 0;
    FlushBuffer();
  }
};

void LzwStateDeleter::operator()(LzwEncoderState* state) const { delete state; }

void LzwEncode(const uint8_t* block, size_t length, ByteSink& out, LzwStatePtr& state) {
  if (!state) {
    state.reset(new LzwEncoderState(out));
    state->PutCode(kClearCode);
  }
  if (block == nullptr) {
    state->Finish();
    state.reset();
    return;
  }
  state->Encode(block, length);
}

}  // namespace pictavo
