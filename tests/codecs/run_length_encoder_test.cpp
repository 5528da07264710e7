/*
 * Checks the run-length encoder against hand-worked byte streams, and by decoding its output back
 * with a separate reference decoder. Encode gives the encoder a buffer of exactly RunLengthBound
 * bytes and trims it to the count written. Decode reports a malformed stream as a test failure
 * rather than throwing. The second test round-trips random and structured inputs and shows that
 * the worst input fills the bound exactly.
 */
#include "codecs/run_length_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pictavo {
namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& input) {
  // Exactly the bound, so that an overrun shows under the address sanitizer.
  std::vector<uint8_t> out(RunLengthBound(input.size()));
  // The returned count is how many bytes of out were filled; the next line checks it never passes
  // the bound.
  const size_t written = RunLengthEncode(input.data(), input.size(), out.data());
  EXPECT_LE(written, out.size());
  out.resize(written);
  return out;
}

// Plain PackBits / PDF RunLengthDecode; fails the test on malformed data.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t length = data[i++];
    if (length == 128) {
      EXPECT_EQ(i, data.size()) << "bytes after the end marker";
      return out;
    }
    if (length < 128) {
      // A length byte n below 128 announces n + 1 literal bytes. For example, 0x02 copies the
      // three bytes A, B, C.
      EXPECT_LE(i + length + 1, data.size());
      if (i + length + 1 > data.size()) return out;
      out.insert(out.end(), data.begin() + i, data.begin() + i + length + 1);
      i += length + 1;
    } else {
      EXPECT_LT(i, data.size());
      if (i >= data.size()) return out;
      // A length byte n from 129 to 255 repeats the next byte 257 - n times. So 0xFF gives 2
      // copies, and 0x81 gives the longest run of 128.
      out.insert(out.end(), 257 - length, data[i++]);
    }
  }
  ADD_FAILURE() << "no end marker";
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(RunLengthEncode, WorkedExamples) {
  std::vector<uint8_t> alternating(200);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? 0x55 : 0xAA;
  // Neighbours all differ, so the input is split into literals only: the first 128 bytes take 0x7F
  // (127 + 1), and the other 72 take 0x47 (71 + 1).
  std::vector<uint8_t> alternatingExpected{0x7F};
  alternatingExpected.insert(alternatingExpected.end(), alternating.begin(),
                             alternating.begin() + 128);
  alternatingExpected.push_back(0x47);
  alternatingExpected.insert(alternatingExpected.end(), alternating.begin() + 128,
                             alternating.end());
  alternatingExpected.push_back(0x80);

  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"empty", {}, {0x80}},
      {"single byte", {0x33}, {0x00, 0x33, 0x80}},
      {"literal then repeat", Bytes("ABCCC"), {0x02, 'A', 'B', 'C', 0xFF, 'C', 0x80}},
      {"pair is a repeat", Bytes("xx"), {0xFF, 'x', 0x80}},
      {"130 equal bytes", std::vector<uint8_t>(130, 7), {0x81, 7, 0xFF, 7, 0x80}},
      {"128 equal bytes", std::vector<uint8_t>(128, 9), {0x81, 9, 0x80}},
      {"129 equal bytes", std::vector<uint8_t>(129, 9), {0x81, 9, 0x00, 9, 0x80}},
      {"repeat then literal", Bytes("AAAB"), {0xFE, 'A', 0x00, 'B', 0x80}},
      // The literal keeps the first byte of the pair; the pair's second byte
      // then stands alone.
      {"literal boundary", Bytes("ABBC"), {0x01, 'A', 'B', 0x01, 'B', 'C', 0x80}},
      {"200 distinct neighbours", alternating, alternatingExpected},
  };
  for (const Case& c : cases) {
    // The case name is printed so that a mismatch points at its row; 129 equal bytes, for example,
    // end in a one-byte literal 0x00.
    EXPECT_EQ(Encode(c.input), c.expected) << c.name;
  }
}

TEST(RunLengthEncode, RoundTripsAndStaysWithinBound) {
  std::mt19937 random(7);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> inputs;
  // A B B C C D D ...: every pair splits into a two-byte literal, the worst case.
  std::vector<uint8_t> worst{0};
  // One lone byte, then pairs 1 1, 2 2, and so on, until there are 1001 bytes (500 pairs).
  for (int i = 1; worst.size() < 1001; ++i) {
    worst.push_back(static_cast<uint8_t>(i));
    worst.push_back(static_cast<uint8_t>(i));
  }
  inputs.emplace_back("worst case", worst);
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  inputs.emplace_back("noise", noise);
  std::vector<uint8_t> fewValues(5000);
  for (auto& b : fewValues) b = static_cast<uint8_t>(random() % 2 ? 0xFF : random() % 3);
  inputs.emplace_back("few values", fewValues);
  std::vector<uint8_t> longRuns;
  // Runs of lengths 1, 8, 15 up to 295, each filled with its own length. Runs above 128 must be
  // split across more than one repeat.
  for (int run = 1; run < 300; run += 7) longRuns.insert(longRuns.end(), run, run & 0xFF);
  inputs.emplace_back("long runs", longRuns);

  for (const auto& [name, input] : inputs) {
    const std::vector<uint8_t> encoded = Encode(input);
    EXPECT_EQ(Decode(encoded), input) << name;
  }
  // The worst input reaching the bound exactly shows that the bound is tight, not just large
  // enough.
  EXPECT_EQ(Encode(worst).size(), RunLengthBound(worst.size()));
}

}  // namespace
}  // namespace pictavo
