/*
 * Tests LzwEncode, which takes data in blocks through an LzwStatePtr and is ended by a call with
 * no data. Its output is checked against two independent models. Decode is a plain PDF LZWDecode
 * reader that logs each code with its width and the table size. ReferenceEncode writes out the
 * encoding rules with an ordered map, and the encoder must match its bytes exactly. Encode runs
 * the call sequence and checks that the end call releases the state.
 */
#include "codecs/lzw_encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace pictavo {
namespace {

std::vector<uint8_t> Encode(const std::vector<std::vector<uint8_t>>& blocks) {
  MemorySink sink;
  LzwStatePtr state;
  for (const auto& block : blocks) LzwEncode(block.data(), block.size(), sink, state);
  // The null, zero-length call flushes the last string and the end code, and must leave state
  // empty.
  LzwEncode(nullptr, 0, sink, state);
  EXPECT_EQ(state, nullptr);
  return sink.Bytes();
}

struct CodeEvent {
  int code;
  int width;
  int tableSize;  // entries (including 0..257) before this code is read
};

// A plain PDF LZWDecode (EarlyChange 1) that also records every code read.
struct DecodeResult {
  std::vector<uint8_t> bytes;
  std::vector<CodeEvent> codes;
  bool ended = false;
  bool error = false;
  int trailingBits = 0;  // bits after the end code
  bool trailingZero = true;
};

DecodeResult Decode(const std::vector<uint8_t>& data) {
  DecodeResult result;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    // Slots 256 and 257 stand for the clear and end codes and hold no bytes, so new strings start
    // at 258.
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  size_t bitPos = 0;
  const size_t totalBits = data.size() * 8;
  auto read = [&](int width) {
    int value = 0;
    for (int i = 0; i < width; ++i, ++bitPos)
      value = (value << 1) | ((data[bitPos / 8] >> (7 - bitPos % 8)) & 1);
    return value;
  };
  int width = 9;
  int previous = -1;
  // The loop stops when fewer than width bits remain, so a stream without an end code leaves ended
  // false.
  while (bitPos + width <= totalBits) {
    const int tableSize = static_cast<int>(table.size());
    const int code = read(width);
    result.codes.push_back({code, width, tableSize});
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    if (code == 257) {
      result.ended = true;
      break;
    }
    std::vector<uint8_t> entry;
    if (code < tableSize && code != 256 && code != 257) {
      entry = table[code];
      if (previous >= 0) {
        std::vector<uint8_t> added = table[previous];
        added.push_back(entry[0]);
        table.push_back(added);
      }
    } else if (code == tableSize && previous >= 0) {
      entry = table[previous];
      entry.push_back(entry[0]);
      table.push_back(entry);
    } else {
      // Any other code cannot be decoded, including a code of 258 or more right after a clear,
      // when no previous string exists.
      result.error = true;
      return result;
    }
    result.bytes.insert(result.bytes.end(), entry.begin(), entry.end());
    previous = code;
    // Early change: the width grows when one more entry would reach 1 << width, for example to 10
    // bits once the table holds 511 entries, and it never goes beyond 12.
    if (static_cast<int>(table.size()) + 1 >= (1 << width) && width < 12) ++width;
  }
  // Bits left after the end code must be padding to the next byte, and all of them zero.
  result.trailingBits = static_cast<int>(totalBits - bitPos);
  for (; bitPos < totalBits; ++bitPos)
    if ((data[bitPos / 8] >> (7 - bitPos % 8)) & 1) result.trailingZero = false;
  return result;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The encoding rules written out plainly, with an ordered map for the table,
// to hold the encoder's exact bytes against.
std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> out;
  uint32_t accumulator = 0;
  int pending = 0, width = 9, nextFree = 258;
  std::map<std::pair<int, int>, int> table;
  auto put = [&](int code) {
    // The accumulator keeps unwritten bits in its low end; at most 7 bits wait between codes, so a
    // 12-bit code never pushes needed bits out of the 32.
    accumulator = (accumulator << width) | static_cast<uint32_t>(code);
    pending += width;
    while (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<uint8_t>(accumulator >> pending));
    }
    const int limit = width == 12 ? 4095 : (1 << width) - 1;
    // The width grows once nextFree reaches (1 << width) - 1, for example 511 at 9 bits, the same
    // point Decode's early change uses.
    if (nextFree > limit - 1 && width < 12) ++width;
  };
  put(256);
  // Reads input[0] first, so input must hold at least one byte; current is always the code of the
  // longest string matched so far.
  int current = input[0];
  for (size_t i = 1; i < input.size(); ++i) {
    const auto found = table.find({current, input[i]});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    put(current);
    // Codes 4094 and 4095 are never assigned: when the next would be 4094, the pending pair is
    // dropped, and a clear written at 12 bits restarts the table before the width returns to 9.
    if (nextFree > 4093) {
      table.clear();
      nextFree = 258;
      put(256);
      width = 9;
    } else {
      table[{current, input[i]}] = nextFree++;
    }
    current = input[i];
  }
  put(current);
  put(257);
  // The last partial byte is padded on the right with zero bits.
  if (pending > 0) out.push_back(static_cast<uint8_t>(accumulator << (8 - pending)));
  return out;
}

TEST(LzwEncode, SingleByte) {
  // 256, 0x41 and 257 at 9 bits each are 100000000 001000001 100000001; grouped in eights and
  // zero-padded, they become 0x80, 0x10, 0x60, 0x20.
  EXPECT_EQ(Encode({{0x41}}), (std::vector<uint8_t>{0x80, 0x10, 0x60, 0x20}));
}

TEST(LzwEncode, ZerosStayAtNineBits) {
  // A run of one byte adds strings of length 1, 2, 3 and so on, so 600 zeros need about 35 codes,
  // and the table stays near 292 entries, far from the 511 that would widen codes.
  const std::vector<uint8_t> zeros(600, 0);
  const DecodeResult decoded = Decode(Encode({zeros}));
  ASSERT_TRUE(decoded.ended);
  EXPECT_EQ(decoded.bytes, zeros);
  EXPECT_EQ(decoded.codes.front().code, 256);
  EXPECT_EQ(decoded.codes.back().code, 257);
  for (const CodeEvent& event : decoded.codes) EXPECT_EQ(event.width, 9);
}

TEST(LzwEncode, RoundTripsThroughPlainDecoder) {
  std::vector<uint8_t> text;
  const std::string line = "the quick brown fox jumps over the lazy dog ";
  while (text.size() < 100000) text.insert(text.end(), line.begin(), line.end());
  std::vector<uint8_t> mixed = RandomBytes(300000, 3);
  for (size_t i = 0; i < mixed.size(); ++i)
    if ((i / 1000) % 2 == 0) mixed[i] = static_cast<uint8_t>(mixed[i] % 4);
  // One million 0xFF bytes take about 1414 codes, so the table grows past 1024 entries but never
  // needs a clear.
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
  } cases[] = {
      {"random", RandomBytes(200000, 1)},
      {"text", text},
      {"mixed", mixed},
      {"one long run", std::vector<uint8_t>(1000000, 0xFF)},
      {"two bytes", {1, 2}},
  };
  for (const Case& c : cases) {
    const DecodeResult decoded = Decode(Encode({c.input}));
    EXPECT_FALSE(decoded.error) << c.name;
    EXPECT_TRUE(decoded.ended) << c.name;
    EXPECT_LT(decoded.trailingBits, 8) << c.name;
    EXPECT_TRUE(decoded.trailingZero) << c.name;
    EXPECT_TRUE(decoded.bytes == c.input) << c.name;
    for (const CodeEvent& event : decoded.codes) {
      // 4094 and 4095 are never assigned.
      EXPECT_LE(event.tableSize, 4094) << c.name;
    }
  }
}

TEST(LzwEncode, MatchesThePlainRules) {
  std::vector<uint8_t> page(310 * 400, 0xFF);  // a bilevel page: long white runs, some marks
  std::mt19937 random(13);
  for (size_t i = 0; i < page.size(); ++i)
    if ((i / 310) % 20 < 3 && random() % 4 == 0) page[i] = static_cast<uint8_t>(random());
  std::vector<uint8_t> runs;
  // Run lengths step by 37 and wrap back after passing 5000, and each run's byte is its length
  // modulo 3.
  for (int length = 1; runs.size() < 300000; length = length % 5000 + 37)
    runs.insert(runs.end(), length, static_cast<uint8_t>(length % 3));
  for (const auto& input : {page, runs, RandomBytes(50000, 17), std::vector<uint8_t>{9}}) {
    EXPECT_EQ(Encode({input}), ReferenceEncode(input));
  }
}

TEST(LzwEncode, ClearsInTwelveBitsWhenTableIsFull) {
  const DecodeResult decoded = Decode(Encode({RandomBytes(100000, 5)}));
  int clears = 0;
  // Starting at 1 skips the clear every stream opens with, leaving only the clears caused by a
  // full table.
  for (size_t i = 1; i < decoded.codes.size(); ++i) {
    const CodeEvent& event = decoded.codes[i];
    if (event.code != 256) continue;
    ++clears;
    EXPECT_EQ(event.width, 12);
    EXPECT_EQ(event.tableSize, 4094);  // right after 4093 was assigned
    ASSERT_LT(i + 1, decoded.codes.size());
    EXPECT_EQ(decoded.codes[i + 1].width, 9);
  }
  EXPECT_GT(clears, 1);
  EXPECT_EQ(decoded.codes.front().code, 256);
}

TEST(LzwEncode, StringsRunOnAcrossCalls) {
  const std::vector<uint8_t> data = RandomBytes(20000, 11);
  std::vector<uint8_t> repetitive(20000);
  for (size_t i = 0; i < repetitive.size(); ++i) repetitive[i] = static_cast<uint8_t>(i % 7);
  for (const auto& input : {data, repetitive}) {
    const std::vector<uint8_t> whole = Encode({input});
    // Block size 1 makes every byte its own call, and 7441 leaves a short last block. The output
    // must equal the single-call stream, so anything not yet written must carry over in state
    // between calls.
    for (size_t blockSize : {1u, 2u, 310u, 7441u}) {
      std::vector<std::vector<uint8_t>> blocks;
      for (size_t i = 0; i < input.size(); i += blockSize)
        blocks.emplace_back(input.begin() + i,
                            input.begin() + std::min(input.size(), i + blockSize));
      EXPECT_EQ(Encode(blocks), whole) << "block size " << blockSize;
    }
  }
}

TEST(LzwEncode, EndCallAloneGivesAnEmptyStream) {
  MemorySink sink;
  LzwStatePtr state;
  // With no data at all, the stream must still decode as complete and yield no bytes.
  LzwEncode(nullptr, 0, sink, state);
  const DecodeResult decoded = Decode(sink.Bytes());
  EXPECT_TRUE(decoded.ended);
  EXPECT_TRUE(decoded.bytes.empty());
}

}  // namespace
}  // namespace pictavo
