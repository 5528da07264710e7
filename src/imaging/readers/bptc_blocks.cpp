// BC7 and BC6H blocks after the published block formats: modes of one to
// three subsets (regions), each a pair of endpoints with weighted indexes
// between them.

#include "imaging/readers/bptc_blocks.h"

#include <cmath>
#include <utility>

namespace pictavo {
namespace {

// Bits of a block, least significant first.
class BlockBits {
 public:
  // The block must hold 16 bytes. The cursor starts at bit 0, and bit n is bit n % 8 of byte n /
  // 8.
  explicit BlockBits(const uint8_t* block) : m_block(block) {}
  // Gathers count bits into the result, earliest bit lowest. Past bit 127 the rest stay zero and
  // the cursor stops. Example: with block[0] = 0x0C, Take(3) at position 0 gives 4, then Take(1)
  // gives 1.
  uint32_t Take(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count && m_position < 128; ++i, ++m_position)
      value |= static_cast<uint32_t>((m_block[m_position >> 3] >> (m_position & 7)) & 1) << i;
    return value;
  }
  int Position() const { return m_position; }
  // Lets a decoder move to any bit, so two cursors can read the colour and alpha index runs of one
  // block in step.
  void Seek(int position) { m_position = position; }

 private:
  const uint8_t* m_block;
  int m_position = 0;
};

// Bit counts of each part of a BC7 block, in the order they are read. A p-bit adds one low bit to
// each endpoint component.
struct Bc7Mode {
  int subsets;
  int partitionBits;
  int rotationBits;
  int selectorBits;
  int colourBits;
  int alphaBits;
  bool endpointPBits;  // one p-bit per endpoint
  bool sharedPBits;    // one p-bit per subset
  int indexBits;
  int secondIndexBits;
};

// Indexed by mode number; each row follows the Bc7Mode fields in order.
constexpr Bc7Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, true, false, 3, 0},  {2, 6, 0, 0, 6, 0, false, true, 3, 0},
    {3, 6, 0, 0, 5, 0, false, false, 2, 0}, {2, 6, 0, 0, 7, 0, true, false, 2, 0},
    {1, 0, 2, 1, 5, 6, false, false, 2, 3}, {1, 0, 2, 0, 7, 8, false, false, 2, 2},
    {1, 0, 0, 0, 7, 7, true, false, 4, 0},  {2, 6, 0, 0, 5, 5, true, false, 2, 0}};

// The format's partition shapes: a bit per texel for two subsets (set: the
// second), two bits per texel for three.
constexpr uint16_t kTwoSubsets[64] = {
    0xcccc, 0x8888, 0xeeee, 0xecc8, 0xc880, 0xfeec, 0xfec8, 0xec80, 0xc800, 0xffec, 0xfe80,
    0xe800, 0xffe8, 0xff00, 0xfff0, 0xf000, 0xf710, 0x008e, 0x7100, 0x08ce, 0x008c, 0x7310,
    0x3100, 0x8cce, 0x088c, 0x3110, 0x6666, 0x366c, 0x17e8, 0x0ff0, 0x718e, 0x399c, 0xaaaa,
    0xf0f0, 0x5a5a, 0x33cc, 0x3c3c, 0x55aa, 0x9696, 0xa55a, 0x73ce, 0x13c8, 0x324c, 0x3bdc,
    0x6996, 0xc33c, 0x9966, 0x0660, 0x0272, 0x04e4, 0x4e40, 0x2720, 0xc936, 0x936c, 0x39c6,
    0x639c, 0x9336, 0x9cc6, 0x817e, 0xe718, 0xccf0, 0x0fcc, 0x7744, 0xee22};
constexpr uint32_t kThreeSubsets[64] = {
    0xaa685050, 0x6a5a5040, 0x5a5a4200, 0x5450a0a8, 0xa5a50000, 0xa0a05050, 0x5555a0a0, 0x5a5a5050,
    0xaa550000, 0xaa555500, 0xaaaa5500, 0x90909090, 0x94949494, 0xa4a4a4a4, 0xa9a59450, 0x2a0a4250,
    0xa5945040, 0x0a425054, 0xa5a5a500, 0x55a0a0a0, 0xa8a85454, 0x6a6a4040, 0xa4a45000, 0x1a1a0500,
    0x0050a4a4, 0xaaa59090, 0x14696914, 0x69691400, 0xa08585a0, 0xaa821414, 0x50a4a450, 0x6a5a0200,
    0xa9a58000, 0x5090a0a8, 0xa8a09050, 0x24242424, 0x00aa5500, 0x24924924, 0x24499224, 0x50a50a50,
    0x500aa550, 0xaaaa4444, 0x66660000, 0xa5a0a5a0, 0x50a050a0, 0x69286928, 0x44aaaa44, 0x66666600,
    0xaa444444, 0x54a854a8, 0x95809580, 0x96969600, 0xa85454a8, 0x80959580, 0xaa141414, 0x96960000,
    0xaaaa1414, 0xa05050a0, 0xa0a5a5a0, 0x96000000, 0x40804080, 0xa9a8a9a8, 0xaaaaaa44, 0x2a4a5254};

// Anchor texels, whose index drops its top bit: of the second subset of a
// two-subset shape, and of the second and third of a three-subset shape.
constexpr uint8_t kAnchorOfTwo[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8, 2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15};
constexpr uint8_t kSecondAnchorOfThree[64] = {
    3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
    6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
constexpr uint8_t kThirdAnchorOfThree[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// Interpolation weights out of 64 for 2-, 3- and 4-bit indexes, as Blend uses them.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Any count other than 2 or 3 gets the 4-bit table.
const uint8_t* Weights(int bits) {
  return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Gives a texel's subset (0..15, row by row). Two-subset shapes use bit texel; three-subset shapes
// use bits 2 * texel and 2 * texel + 1. One-subset modes put every texel in subset 0.
int SubsetOf(const Bc7Mode& mode, uint32_t partition, int texel) {
  if (mode.subsets == 2) return (kTwoSubsets[partition] >> texel) & 1;
  if (mode.subsets == 3) return (kThreeSubsets[partition] >> (2 * texel)) & 3;
  return 0;
}

// Texel 0 is an anchor in every mode, and one-subset modes have no other.
bool IsAnchor(const Bc7Mode& mode, uint32_t partition, int texel) {
  if (texel == 0) return true;
  if (mode.subsets == 2) return texel == kAnchorOfTwo[partition];
  if (mode.subsets == 3)
    return texel == kSecondAnchorOfThree[partition] || texel == kThirdAnchorOfThree[partition];
  return false;
}

// A value of `bits` bits widened to 8 by repeating its top bits.
uint8_t Widen(uint32_t value, int bits) {
  // Example: value 21 of 5 bits gives 21 << 3 = 168 and 168 >> 5 = 5, so the result is 173. The
  // top 5-bit code 31 becomes 255 and 0 stays 0.
  const uint32_t v = value << (8 - bits);
  return static_cast<uint8_t>(v | (v >> bits));
}

// Weighted mean rounded to nearest. With e0 = 0, e1 = 255 and weight 21: (5355 + 32) >> 6 = 84.
uint8_t Blend(uint8_t e0, uint8_t e1, int weight) {
  return static_cast<uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

// Describes a BC6H mode: one or two regions, the stored endpoint width, and the widths of the
// per-channel deltas when the mode uses them.
struct Bc6Mode {
  int regions;
  bool deltas;  // later endpoints are stored as differences from the first
  int endpointBits;
  int deltaBits[3];  // red, green, blue
};

// In the order of their mode numbers: the 2-bit ones, then 5-bit ones.
constexpr Bc6Mode kBc6Modes[14] = {
    {2, true, 10, {5, 5, 5}}, {2, true, 7, {6, 6, 6}},      {2, true, 11, {5, 4, 4}},
    {2, true, 11, {4, 5, 4}}, {2, true, 11, {4, 4, 5}},     {2, true, 9, {5, 5, 5}},
    {2, true, 8, {6, 5, 5}},  {2, true, 8, {5, 6, 5}},      {2, true, 8, {5, 5, 6}},
    {2, false, 6, {6, 6, 6}}, {1, false, 10, {10, 10, 10}}, {1, true, 11, {9, 9, 9}},
    {1, true, 12, {8, 8, 8}}, {1, true, 16, {4, 4, 4}}};

// Where each stored endpoint bit goes: 16 * endpoint value + bit, the values
// being r0 g0 b0 r1 g1 b1 r2 g2 b2 r3 g3 b3 (the format's own layout table).
constexpr uint8_t kBc6Layout[14][75] = {
    {116, 132, 180, 0,   1,   2,   3,  4,  5,  6,  7,   8,   9,   16,  17,  18,  19,  20, 21,
     22,  23,  24,  25,  32,  33,  34, 35, 36, 37, 38,  39,  40,  41,  48,  49,  50,  51, 52,
     164, 112, 113, 114, 115, 64,  65, 66, 67, 68, 176, 160, 161, 162, 163, 80,  81,  82, 83,
     84,  177, 128, 129, 130, 131, 96, 97, 98, 99, 100, 178, 144, 145, 146, 147, 148, 179},
    {117, 164, 165, 0,   1,   2,   3,  4,  5,  6,  176, 177, 132, 16,  17,  18,  19,  20, 21,
     22,  133, 178, 116, 32,  33,  34, 35, 36, 37, 38,  179, 181, 180, 48,  49,  50,  51, 52,
     53,  112, 113, 114, 115, 64,  65, 66, 67, 68, 69,  160, 161, 162, 163, 80,  81,  82, 83,
     84,  85,  128, 129, 130, 131, 96, 97, 98, 99, 100, 101, 144, 145, 146, 147, 148, 149},
    {0,   1,   2,   3,   4,   5,   6,  7,  8,  9,   16,  17,  18,  19,  20,  21,  22,  23,
     24,  25,  32,  33,  34,  35,  36, 37, 38, 39,  40,  41,  48,  49,  50,  51,  52,  10,
     112, 113, 114, 115, 64,  65,  66, 67, 26, 176, 160, 161, 162, 163, 80,  81,  82,  83,
     42,  177, 128, 129, 130, 131, 96, 97, 98, 99,  100, 178, 144, 145, 146, 147, 148, 179},
    {0,   1,   2,   3,   4,   5,   6,  7,  8,  9,  16,  17,  18,  19,  20,  21,  22,  23,
     24,  25,  32,  33,  34,  35,  36, 37, 38, 39, 40,  41,  48,  49,  50,  51,  10,  164,
     112, 113, 114, 115, 64,  65,  66, 67, 68, 26, 160, 161, 162, 163, 80,  81,  82,  83,
     42,  177, 128, 129, 130, 131, 96, 97, 98, 99, 176, 178, 144, 145, 146, 147, 116, 179},
    {0,   1,   2,   3,   4,   5,   6,  7,  8,  9,   16,  17,  18,  19,  20,  21,  22,  23,
     24,  25,  32,  33,  34,  35,  36, 37, 38, 39,  40,  41,  48,  49,  50,  51,  10,  132,
     112, 113, 114, 115, 64,  65,  66, 67, 26, 176, 160, 161, 162, 163, 80,  81,  82,  83,
     84,  42,  128, 129, 130, 131, 96, 97, 98, 99,  177, 178, 144, 145, 146, 147, 180, 179},
    {0,   1,   2,   3,   4,   5,   6,  7,  8,  132, 16,  17,  18,  19,  20,  21,  22,  23,
     24,  116, 32,  33,  34,  35,  36, 37, 38, 39,  40,  180, 48,  49,  50,  51,  52,  164,
     112, 113, 114, 115, 64,  65,  66, 67, 68, 176, 160, 161, 162, 163, 80,  81,  82,  83,
     84,  177, 128, 129, 130, 131, 96, 97, 98, 99,  100, 178, 144, 145, 146, 147, 148, 179},
    {0,   1,   2,   3,   4,   5,   6,  7,  164, 132, 16,  17,  18,  19,  20,  21,  22,  23,
     178, 116, 32,  33,  34,  35,  36, 37, 38,  39,  179, 180, 48,  49,  50,  51,  52,  53,
     112, 113, 114, 115, 64,  65,  66, 67, 68,  176, 160, 161, 162, 163, 80,  81,  82,  83,
     84,  177, 128, 129, 130, 131, 96, 97, 98,  99,  100, 101, 144, 145, 146, 147, 148, 149},
    {0,   1,   2,   3,   4,   5,   6,  7,  176, 132, 16,  17,  18,  19,  20,  21,  22,  23,
     117, 116, 32,  33,  34,  35,  36, 37, 38,  39,  165, 180, 48,  49,  50,  51,  52,  164,
     112, 113, 114, 115, 64,  65,  66, 67, 68,  69,  160, 161, 162, 163, 80,  81,  82,  83,
     84,  177, 128, 129, 130, 131, 96, 97, 98,  99,  100, 178, 144, 145, 146, 147, 148, 179},
    {0,   1,   2,   3,   4,   5,   6,  7,  177, 132, 16,  17,  18,  19,  20,  21,  22,  23,
     133, 116, 32,  33,  34,  35,  36, 37, 38,  39,  181, 180, 48,  49,  50,  51,  52,  164,
     112, 113, 114, 115, 64,  65,  66, 67, 68,  176, 160, 161, 162, 163, 80,  81,  82,  83,
     84,  85,  128, 129, 130, 131, 96, 97, 98,  99,  100, 178, 144, 145, 146, 147, 148, 179},
    {0,   1,   2,   3,   4,   5,   164, 176, 177, 132, 16,  17,  18,  19,  20,  21,  117, 133,
     178, 116, 32,  33,  34,  35,  36,  37,  165, 179, 181, 180, 48,  49,  50,  51,  52,  53,
     112, 113, 114, 115, 64,  65,  66,  67,  68,  69,  160, 161, 162, 163, 80,  81,  82,  83,
     84,  85,  128, 129, 130, 131, 96,  97,  98,  99,  100, 101, 144, 145, 146, 147, 148, 149},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
     64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 48, 49, 50, 51, 52, 53, 54, 55, 56, 10,
     64, 65, 66, 67, 68, 69, 70, 71, 72, 26, 80, 81, 82, 83, 84, 85, 86, 87, 88, 42},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 48, 49, 50, 51, 52, 53, 54, 55, 11, 10,
     64, 65, 66, 67, 68, 69, 70, 71, 27, 26, 80, 81, 82, 83, 84, 85, 86, 87, 43, 42},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 48, 49, 50, 51, 15, 14, 13, 12, 11, 10,
     64, 65, 66, 67, 31, 30, 29, 28, 27, 26, 80, 81, 82, 83, 47, 46, 45, 44, 43, 42}};

// Reads the low `bits` bits as two's complement: flip the sign bit, then subtract it. Example: 6
// bits, 62 gives 62 ^ 32 = 30 and 30 − 32 = −2. The value must have no bits above `bits`.
int SignExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int>((value ^ sign)) - static_cast<int>(sign);
}

// An endpoint of `bits` bits spread over the unsigned half-float range.
int Unquantize(int value, int bits) {
  // Widths of 15 bits or more pass through unchanged, and zero stays zero.
  if (bits >= 15 || value == 0) return value;
  // The top code reaches the full 0xFFFF.
  if (value == (1 << bits) - 1) return 0xFFFF;
  // Other codes land mid-step. Example: 10 bits, 512 gives (16777216 + 16384) >> 9 = 32800.
  return ((value << 15) + 0x4000) >> (bits - 1);
}

// The same for signed endpoints: the magnitude spread over 0..0x7FFF.
int UnquantizeSigned(int value, int bits) {
  if (bits >= 16) return value;
  const int magnitude = value < 0 ? -value : value;
  int spread = 0;
  // Magnitudes at or above the largest positive code clamp to 0x7FFF. Example: 10 bits, magnitude
  // 100 gives (3276800 + 16384) >> 9 = 6432.
  if (magnitude >= (1 << (bits - 1)) - 1)
    spread = 0x7FFF;
  else if (magnitude != 0)
    spread = ((magnitude << 15) + 0x4000) >> (bits - 1);
  return value < 0 ? -spread : spread;
}

// Only the exponent and mantissa fields are read, so the sign bit has no effect and exponent 31 is
// scaled like the others. Example: 0x3C00 has exponent 15 and mantissa 0, giving 1024 · 2^−10 =
// 1.0.
float HalfToFloat(uint16_t half) {
  const int exponent = (half >> 10) & 31, mantissa = half & 1023;
  // Exponent 0 is subnormal: the mantissa times 2^−24.
  if (exponent == 0) return std::ldexp(static_cast<float>(mantissa), -24);
  return std::ldexp(static_cast<float>(1024 + mantissa), exponent - 25);
}

uint8_t HalfToDisplay(uint16_t half) {
  const float value = HalfToFloat(half);
  // Zero gives 0 and 1.0 or more clips to 255. Values in between are scaled by 255 and truncated.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<uint8_t>(value * 255.0f);
}

// An interpolated value scaled to the half-float bits it stands for; signed
// values scale their magnitude and keep the sign bit, which shows as black.
uint8_t ToDisplay(int interpolated, bool isSigned) {
  // Unsigned interpolants span 0..0xFFFF; times 31 / 64, the top becomes 31743 (0x7BFF), the
  // largest finite half.
  if (!isSigned) return HalfToDisplay(static_cast<uint16_t>((interpolated * 31) / 64));
  if (interpolated < 0) return 0;
  // Signed interpolants reach 0x7FFF; times 31, then >> 5, gives the same 0x7BFF at the top.
  return HalfToDisplay(static_cast<uint16_t>((interpolated * 31) >> 5));
}

}  // namespace

// Reads mode, partition, rotation, selector, colour endpoints, alpha endpoints, p-bits, then the
// index runs. Each field's width depends on the mode, so the reads must keep this order.
void DecodeBc7Block(const uint8_t* block, BlockTexels& texels) {
  // The mode is the position of the lowest set bit of the first byte, so 0x08 gives mode 3. A zero
  // byte leaves 8, the reserved mode.
  int modeNumber = 0;
  while (modeNumber < 8 && !((block[0] >> modeNumber) & 1)) ++modeNumber;
  if (modeNumber == 8) {
    texels.fill(formats::Bgra{0, 0, 0, 0});
    return;
  }
  const Bc7Mode& mode = kModes[modeNumber];
  BlockBits bits(block);
  // Skips the mode prefix: modeNumber zero bits and the one bit that ends it.
  bits.Take(modeNumber + 1);
  const uint32_t partition = bits.Take(mode.partitionBits);
  // Modes without a field read zero bits, which Take returns as 0.
  const uint32_t rotation = bits.Take(mode.rotationBits);
  const uint32_t selector = bits.Take(mode.selectorBits);

  // Endpoints as stored: red, green, blue, alpha; each channel lists all.
  const int endpoints = 2 * mode.subsets;
  uint32_t raw[6][4] = {};
  // The block stores all endpoints' red, then all green, then all blue; each row of raw is one
  // endpoint.
  for (int channel = 0; channel < 3; ++channel) {
    for (int e = 0; e < endpoints; ++e) raw[e][channel] = bits.Take(mode.colourBits);
  }
  // A mode without alpha stores 255 here, and its widened alpha is set to 255 below as well.
  for (int e = 0; e < endpoints; ++e) raw[e][3] = mode.alphaBits ? bits.Take(mode.alphaBits) : 255;
  int colourBits = mode.colourBits, alphaBits = mode.alphaBits;
  // Each p-bit becomes the new lowest bit of every colour component, and of alpha when stored,
  // making each one bit wider.
  if (mode.endpointPBits || mode.sharedPBits) {
    uint32_t pBits[6] = {};
    if (mode.endpointPBits) {
      for (int e = 0; e < endpoints; ++e) pBits[e] = bits.Take(1);
    } else {
      // A shared p-bit goes to both endpoints of its subset.
      for (int s = 0; s < mode.subsets; ++s) pBits[2 * s] = pBits[2 * s + 1] = bits.Take(1);
    }
    for (int e = 0; e < endpoints; ++e) {
      for (int channel = 0; channel < (alphaBits ? 4 : 3); ++channel)
        raw[e][channel] = raw[e][channel] << 1 | pBits[e];
    }
    ++colourBits;
    if (alphaBits) ++alphaBits;
  }
  uint8_t endpoint[6][4];
  // Widening includes the p-bit. For example, 7 colour bits plus a p-bit make 8 and pass through
  // unchanged.
  for (int e = 0; e < endpoints; ++e) {
    for (int channel = 0; channel < 3; ++channel)
      endpoint[e][channel] = Widen(raw[e][channel], colourBits);
    endpoint[e][3] = alphaBits ? Widen(raw[e][3], alphaBits) : 255;
  }

  const int colourStart = bits.Position();
  // The alpha run follows the colour run: 16 indexes of indexBits, less one anchor bit per subset.
  // Only modes with a second index set use it, and they have one subset, so 2-bit indexes put it
  // 32 − 1 = 31 bits on.
  const int alphaStart = colourStart + 16 * mode.indexBits - mode.subsets;
  const uint8_t* colourWeights = Weights(mode.indexBits);
  const uint8_t* alphaWeights =
      Weights(mode.secondIndexBits ? mode.secondIndexBits : mode.indexBits);
  // A second cursor reads the alpha index run while the first reads the colour indexes.
  BlockBits second(block);
  second.Seek(alphaStart);
  bits.Seek(colourStart);
  for (int texel = 0; texel < 16; ++texel) {
    const int subset = SubsetOf(mode, partition, texel);
    // An anchor's index is read one bit shorter, so its top bit is 0.
    const int indexBits = mode.indexBits - (IsAnchor(mode, partition, texel) ? 1 : 0);
    const uint32_t index = bits.Take(indexBits);
    int colourWeight = colourWeights[index];
    int alphaWeight = colourWeight;
    if (mode.secondIndexBits) {
      // In the second run only texel 0 is an anchor.
      const uint32_t index2 = second.Take(mode.secondIndexBits - (texel == 0 ? 1 : 0));
      alphaWeight = alphaWeights[index2];
      // A set selector swaps the roles: the second index drives colour and the first drives alpha.
      if (selector) {
        colourWeight = alphaWeights[index2];
        alphaWeight = colourWeights[index];
      }
    }
    const uint8_t* e0 = endpoint[2 * subset];
    const uint8_t* e1 = endpoint[2 * subset + 1];
    uint8_t rgba[4] = {Blend(e0[0], e1[0], colourWeight), Blend(e0[1], e1[1], colourWeight),
                       Blend(e0[2], e1[2], colourWeight), Blend(e0[3], e1[3], alphaWeight)};
    // Rotation 1, 2 or 3 swaps red, green or blue with alpha after blending.
    if (rotation) std::swap(rgba[rotation - 1], rgba[3]);
    texels[texel] = formats::Bgra{rgba[2], rgba[1], rgba[0], rgba[3]};
  }
}

// Reads the mode and scatters the endpoint bits through the mode's layout, then reads the
// partition for two regions. Deltas are rebuilt and endpoints unquantized before interpolating
// each texel and mapping it to display bytes.
void DecodeBc6hBlock(const uint8_t* block, bool isSigned, BlockTexels& texels) {
  BlockBits bits(block);
  // Mode values 0 and 1 are complete in 2 bits. Values 2 and 3 take 3 more bits: 2 gives modes
  // 2..9, and 3 gives 10..17, of which 14 and above are reserved.
  int modeNumber = static_cast<int>(bits.Take(2));
  int layoutBits = 75;
  if (modeNumber >= 2) {
    const int code = static_cast<int>(bits.Take(3));
    modeNumber = (modeNumber == 2 ? 2 : 10) + code;
    // Endpoint bit counts that make each block 128 bits: 2 + 75 + 5 + 46 for the 2-bit modes, 5 +
    // 72 + 5 + 46 for 5-bit two-region modes, and 5 + 60 + 63 for one region.
    layoutBits = modeNumber >= 10 ? 60 : 72;
  }
  if (modeNumber >= 14) {
    texels.fill(formats::Bgra{0, 0, 0, 255});
    return;
  }
  const Bc6Mode& mode = kBc6Modes[modeNumber];
  uint32_t stored[12] = {};
  // Each layout byte names a target: the high nibble picks the value (r0 g0 b0 r1 …) and the low
  // nibble the bit. A byte of 37 would set bit 5 of b0.
  for (int i = 0; i < layoutBits; ++i) {
    const uint8_t to = kBc6Layout[modeNumber][i];
    stored[to >> 4] |= bits.Take(1) << (to & 15);
  }
  // Two-region modes follow the endpoints with a 5-bit shape number into the two-subset shapes.
  const uint32_t partition = mode.regions == 2 ? bits.Take(5) : 0;

  const int values = 6 * mode.regions;
  // Rebuilt endpoints wrap within the endpoint width.
  const uint32_t mask = (1u << mode.endpointBits) - 1;
  int endpoint[12] = {};
  for (int i = 0; i < values; ++i) {
    uint32_t v = stored[i];
    // Values after the first endpoint are signed deltas from the same channel of the first.
    // Example: 7-bit base 100 plus 6-bit delta 62 (−2) gives 98.
    if (i >= 3 && mode.deltas) {
      v = (static_cast<uint32_t>(SignExtend(v, mode.deltaBits[i % 3])) + stored[i % 3]) & mask;
    }
    // Signed blocks sign-extend every endpoint before unquantizing; unsigned blocks keep the codes
    // non-negative.
    endpoint[i] = isSigned ? UnquantizeSigned(SignExtend(v, mode.endpointBits), mode.endpointBits)
                           : Unquantize(static_cast<int>(v), mode.endpointBits);
  }

  // Indexes are 3 bits with two regions and 4 with one.
  const int indexBits = mode.regions == 2 ? 3 : 4;
  const uint8_t* weights = Weights(indexBits);
  for (int texel = 0; texel < 16; ++texel) {
    // Anchors are texel 0 and, with two regions, the shape's second anchor; both are read one bit
    // shorter.
    const bool anchor = texel == 0 || (mode.regions == 2 && texel == kAnchorOfTwo[partition]);
    const int weight = weights[bits.Take(indexBits - (anchor ? 1 : 0))];
    const int region = mode.regions == 2 ? (kTwoSubsets[partition] >> texel) & 1 : 0;
    // Each region's pair takes six values: r0 g0 b0 then r1 g1 b1, with region 1 in the next six.
    const int* e0 = endpoint + 6 * region;
    const int* e1 = e0 + 3;
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c)
      rgb[c] = ToDisplay((e0[c] * (64 - weight) + e1[c] * weight + 32) >> 6, isSigned);
    // Alpha is always opaque, and channels are reversed into Bgra order.
    texels[texel] = formats::Bgra{rgb[2], rgb[1], rgb[0], 255};
  }
}

}  // namespace pictavo
