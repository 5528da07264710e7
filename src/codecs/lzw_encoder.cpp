#include "codecs/lzw_encoder.h"

#include <cstring>
#include <vector>

namespace pictavo {

namespace {
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kLastCode = 4093;  // 4094 and 4095 stay unused
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr int kHashSize = 9001;  // prime, above the largest first index
constexpr size_t kOutputSize = 254;
}  // namespace

struct LzwEncoderState {
  explicit LzwEncoderState(ByteSink& sink) : out(sink) { ClearTable(); }

  ByteSink& out;
  int codeWidth = kMinWidth;
  int widthLimit = (1 << kMinWidth) - 1;
  int nextFreeCode = kFirstFreeCode;
  int currentString = -1;  // none until the first byte
  // Each slot holds (byte << 12 | string code) << 12 | code of the extended
  // string in one word, so a probe is one load; 0 marks an empty slot (codes
  // of extended strings are never 0).
  uint32_t slots[kHashSize];
  // Strings of one repeated byte get their own index, so that the long runs
  // of bilevel rows cost one step instead of a lookup per byte. The table
  // holds such strings for every length from 1 to a maximum; runCodes[c][n]
  // is the code of byte c repeated n + 2 times. Extensions of these strings
  // by the same byte are only ever looked up here, so they skip the hash.
  std::vector<uint16_t> runCodes[256];
  int runByte = -1;   // the current string is runByte repeated runLength
  int runLength = 0;  // times; 0 when it is not such a string
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  uint8_t buffer[kOutputSize];
  size_t buffered = 0;

  void ClearTable() {
    std::memset(slots, 0, sizeof(slots));
    for (auto& codes : runCodes) codes.clear();
  }

  int RunCode(int byte, int length) const {
    return length == 1 ? byte : runCodes[byte][static_cast<size_t>(length - 2)];
  }

  // Consumes the count bytes equal to runByte that follow the current run
  // string, with exactly the codes and entries the byte-wise rule gives.
  void ExtendRun(size_t count) {
    const int c = runByte;
    while (count > 0) {
      const size_t longest = runCodes[c].size() + 1;
      const size_t room = longest - static_cast<size_t>(runLength);
      if (count <= room) {
        runLength += static_cast<int>(count);
        return;
      }
      // The run outgrows the longest known string: its code is written and
      // the next byte starts a new string.
      count -= room + 1;
      PutDataCode(RunCode(c, static_cast<int>(longest)));
      if (nextFreeCode > kLastCode) {
        Clear();
      } else {
        runCodes[c].push_back(static_cast<uint16_t>(nextFreeCode++));
      }
      runLength = 1;
    }
  }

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
      runByte = currentString;
      runLength = 1;
    }
    // Hot state in locals: the byte buffer could otherwise alias it all.
    int ent = currentString;
    uint32_t* const table = slots;
    while (i < length) {
      const int c = block[i];
      if (runLength > 0 && c == runByte) {
        size_t end = i + 1;
        while (end < length && block[end] == c) ++end;
        ExtendRun(end - i);
        ent = RunCode(c, runLength);
        i = end;
        continue;
      }
      ++i;
      const uint32_t key = static_cast<uint32_t>((c << 12) | ent);
      int slot = (c << 5) ^ ent;
      uint32_t stored = table[slot];
      if (stored != 0 && (stored >> 12) != key) {
        const int step = slot == 0 ? 1 : kHashSize - slot;
        do {
          slot -= step;
          if (slot < 0) slot += kHashSize;
          stored = table[slot];
        } while (stored != 0 && (stored >> 12) != key);
      }
      if (stored != 0) {
        ent = static_cast<int>(stored & 0xFFF);
        runLength = 0;
        continue;
      }
      PutDataCode(ent);
      if (nextFreeCode > kLastCode) {
        Clear();
      } else {
        table[slot] = (key << 12) | static_cast<uint32_t>(nextFreeCode++);
      }
      ent = c;
      runByte = c;
      runLength = 1;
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
