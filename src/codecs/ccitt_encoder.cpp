/*
 * Encodes bilevel rows as ITU-T T.4 two-dimensional or T.6 (G4) fax data, one row per call.
 * FindChanges turns a packed row into its changing elements, EncodeOneDimensional and
 * EncodeTwoDimensional turn those into run-length and mode codes, and BitWriter packs the codes
 * into bytes for the sink. FaxEncodeState carries everything between calls: the reference line,
 * the width and any partial byte. Rows must come in order with one width, followed by one end call
 * that pads the output and releases the buffers.
 */
#include "codecs/ccitt_encoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pictavo {

namespace {

// bits holds the code right-aligned; length says how many of its low bits are sent, most
// significant first.
struct Code {
  uint16_t bits;
  uint8_t length;
};

// Builds a code from a text of '0' and '1' characters at compile time, e.g. "101" gives bits 5 and
// length 3.
constexpr Code C(const char* text) {
  Code code{0, 0};
  for (; *text != '\0'; ++text) {
    code.bits = static_cast<uint16_t>((code.bits << 1) | (*text == '1' ? 1 : 0));
    ++code.length;
  }
  return code;
}

// ITU-T T.4 terminating codes, run lengths 0..63.
constexpr Code kWhiteTerminating[64] = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),
    C("1110"),     C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),
    C("001000"),   C("000011"),   C("110100"),   C("110101"),   C("101010"),   C("101011"),
    C("0100111"),  C("0001100"),  C("0001000"),  C("0010111"),  C("0000011"),  C("0000100"),
    C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),  C("0011000"),  C("00000010"),
    C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"), C("00010100"),
    C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
    C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"),
    C("00100101"), C("01011000"), C("01011001"), C("01011010"), C("01011011"), C("01001010"),
    C("01001011"), C("00110010"), C("00110011"), C("00110100"),
};

constexpr Code kBlackTerminating[64] = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),           C("011"),
    C("0011"),         C("0010"),         C("00011"),        C("000101"),       C("000100"),
    C("0000100"),      C("0000101"),      C("0000111"),      C("00000100"),     C("00000111"),
    C("000011000"),    C("0000010111"),   C("0000011000"),   C("0000001000"),   C("00001100111"),
    C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),  C("00000010111"),
    C("00000011000"),  C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"),
    C("000001101000"), C("000001101001"), C("000001101010"), C("000001101011"), C("000011010010"),
    C("000011010011"), C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
    C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"), C("000001010100"),
    C("000001010101"), C("000001010110"), C("000001010111"), C("000001100100"), C("000001100101"),
    C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"), C("000000111000"),
    C("000000100111"), C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

// Make-up codes for 64, 128, ... 2560; index = run / 64 - 1. From 1792 on
// these are the extended codes shared by both colours.
constexpr Code kWhiteMakeUp[40] = {
    C("11011"),        C("10010"),        C("010111"),       C("0110111"),      C("00110110"),
    C("00110111"),     C("01100100"),     C("01100101"),     C("01101000"),     C("01100111"),
    C("011001100"),    C("011001101"),    C("011010010"),    C("011010011"),    C("011010100"),
    C("011010101"),    C("011010110"),    C("011010111"),    C("011011000"),    C("011011001"),
    C("011011010"),    C("011011011"),    C("010011000"),    C("010011001"),    C("010011010"),
    C("011000"),       C("010011011"),    C("00000001000"),  C("00000001100"),  C("00000001101"),
    C("000000010010"), C("000000010011"), C("000000010100"), C("000000010101"), C("000000010110"),
    C("000000010111"), C("000000011100"), C("000000011101"), C("000000011110"), C("000000011111"),
};

constexpr Code kBlackMakeUp[40] = {
    C("0000001111"),    C("000011001000"),  C("000011001001"),  C("000001011011"),
    C("000000110011"),  C("000000110100"),  C("000000110101"),  C("0000001101100"),
    C("0000001101101"), C("0000001001010"), C("0000001001011"), C("0000001001100"),
    C("0000001001101"), C("0000001110010"), C("0000001110011"), C("0000001110100"),
    C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
    C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"),
    C("0000001011011"), C("0000001100100"), C("0000001100101"), C("00000001000"),
    C("00000001100"),   C("00000001101"),   C("000000010010"),  C("000000010011"),
    C("000000010100"),  C("000000010101"),  C("000000010110"),  C("000000010111"),
    C("000000011100"),  C("000000011101"),  C("000000011110"),  C("000000011111"),
};

constexpr Code kEol = C("000000000001");
constexpr Code kPass = C("0001");
constexpr Code kHorizontal = C("001");
// Vertical mode codes for a1 - b1 = -3 .. 3.
constexpr Code kVertical[7] = {C("0000010"), C("000010"), C("010"),    C("1"),
                               C("011"),     C("000011"), C("0000011")};

// Each changing-element list ends with this many copies of width, so reads at ia + 1, b1Index and
// b1Index + 1 never run past the list.
constexpr int kEndMarkers = 3;

// Maps each byte to its bit-reversed form (bit b moves to bit 7 - b), built at compile time for
// fill order 2.
struct ReverseTable {
  uint8_t bits[256];
  constexpr ReverseTable() : bits() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      bits[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ReverseTable kReverse;

// Collects code bits most significant first and passes whole bytes to the
// sink; the incomplete last byte goes back into the state as the carry.
class BitWriter {
 public:
  // Restores the bits left over by the previous call: CarryByte keeps them in its top CarryBits
  // bits, so the shift moves them to the low end of m_bits.
  BitWriter(ByteSink& out, int fillOrder, bool& abort, const FaxEncodeState& state)
      : m_out(out), m_reverse(fillOrder == 2), m_abort(abort) {
    m_bitCount = state.CarryBits;
    m_bits = static_cast<uint64_t>(state.CarryByte >> (8 - state.CarryBits));
  }
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // m_bits is drained in 32-bit words whenever 32 or more bits are pending, so together with a
  // code's length it never reaches 64 bits. Bits above m_bitCount are left over from earlier
  // words; the shift and the uint32 cast drop them.
  void Put(Code code) {
    m_bits = (m_bits << code.length) | code.bits;
    m_bitCount += code.length;
    if (m_bitCount >= 32) {
      if (m_used + 4 > sizeof(m_buffer)) Flush();
      m_bitCount -= 32;
      const uint32_t word = static_cast<uint32_t>(m_bits >> m_bitCount);
      m_buffer[m_used++] = static_cast<uint8_t>(word >> 24);
      m_buffer[m_used++] = static_cast<uint8_t>(word >> 16);
      m_buffer[m_used++] = static_cast<uint8_t>(word >> 8);
      m_buffer[m_used++] = static_cast<uint8_t>(word);
    }
  }

  // Appends zero bits up to the next byte boundary, so the final carry is empty.
  void PadToByte() {
    if (m_bitCount % 8 != 0) Put(Code{0, static_cast<uint8_t>(8 - m_bitCount % 8)});
  }

  // Writes the whole bytes and returns the rest to the state.
  void Finish(FaxEncodeState& state) {
    // Leftover bits fewer than 8 cannot form a byte; they are kept in the state so the next row's
    // codes continue in the same byte, since rows are not byte-aligned.
    while (m_bitCount >= 8) {
      if (m_used == sizeof(m_buffer)) Flush();
      m_bitCount -= 8;
      m_buffer[m_used++] = static_cast<uint8_t>(m_bits >> m_bitCount);
    }
    Flush();
    state.CarryBits = m_bitCount;
    state.CarryByte =
        m_bitCount == 0 ? 0 : static_cast<uint8_t>((m_bits << (8 - m_bitCount)) & 0xFF);
  }

 private:
  // Bit reversal is applied only here, on whole bytes, so the carried partial byte always stays in
  // most-significant-first order. A short write sets abort, and encoding carries on.
  void Flush() {
    if (m_used == 0) return;
    if (m_reverse)
      for (size_t i = 0; i < m_used; ++i) m_buffer[i] = kReverse.bits[m_buffer[i]];
    if (m_out.Write(m_buffer, m_used) < m_used) m_abort = true;
    m_used = 0;
  }

  ByteSink& m_out;
  bool m_reverse;
  bool& m_abort;
  uint64_t m_bits = 0;
  int m_bitCount = 0;
  size_t m_used = 0;
  uint8_t m_buffer[4096];
};

// Long runs use the 2560 make-up code as often as needed, then at most one smaller make-up code,
// then a terminating code. Example: 3000 gives 2560, then 440 gives make-up index 5 (384) and
// terminating 56.
void PutRun(BitWriter& writer, int run, bool black) {
  const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
  while (run >= 2561) {
    writer.Put(makeUp[2560 / 64 - 1]);
    run -= 2560;
  }
  if (run > 63) {
    writer.Put(makeUp[run / 64 - 1]);
    run %= 64;
  }
  writer.Put(black ? kBlackTerminating[run] : kWhiteTerminating[run]);
}

// memcpy reads eight bytes at any alignment; the byte swap puts the first byte in the top bits, so
// counting leading zeros counts pixels from the left.
uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof(value));
  return __builtin_bswap64(value);
}

// First position at or after pos whose bit differs from colour (0 or 1), or
// width. line has 8 readable bytes past its byteCount and no bits set past
// width.
int FindChange(const uint8_t* line, int byteCount, int pos, int width, int colour) {
  // XOR with all ones when looking for a change away from colour 1 turns the wanted bits into
  // ones, so one zero test works for both colours.
  const uint64_t invert = colour ? ~uint64_t{0} : 0;
  int byteIndex = pos >> 3;
  // Shifting by pos & 7 drops the pixels before pos in the first byte. The next load starts eight
  // bytes further on, which is exactly where this word ended.
  uint64_t word = (LoadBigEndian64(line + byteIndex) ^ invert) << (pos & 7);
  if (word != 0) return std::min(pos + __builtin_clzll(word), width);
  for (byteIndex += 8; byteIndex < byteCount; byteIndex += 8) {
    word = LoadBigEndian64(line + byteIndex) ^ invert;
    if (word != 0) return std::min(byteIndex * 8 + __builtin_clzll(word), width);
  }
  return width;
}

// Fills changes with the changing elements of row (colour starts white) and
// the end markers.
void FindChanges(const uint8_t* row, int width, FaxEncodeState& state, std::vector<int>& changes) {
  // Bits past width in the last byte are cleared: width 10 gives 2 bytes and mask 0xC0, keeping
  // two pixels. The 8 zero bytes after the row keep FindChange's loads in bounds.
  const int byteCount = (width + 7) / 8;
  std::vector<uint8_t>& line = state.RowCopy;
  line.assign(static_cast<size_t>(byteCount) + 8, 0);
  std::memcpy(line.data(), row, static_cast<size_t>(byteCount));
  if (width % 8 != 0) line[byteCount - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));

  changes.clear();
  int colour = 0;
  int pos = 0;
  while ((pos = FindChange(line.data(), byteCount, pos, width, colour)) < width) {
    changes.push_back(pos);
    colour ^= 1;
  }
  // The list alternates, starting with the first 1 bit; it then gets the end markers.
  changes.insert(changes.end(), kEndMarkers, width);
}

// Runs alternate white and black, starting with white, so a row that begins with a 1 bit starts
// with a white run of length 0.
void EncodeOneDimensional(BitWriter& writer, const std::vector<int>& changes, int width) {
  int start = 0;
  bool black = false;
  for (int change : changes) {
    if (change >= width) break;
    PutRun(writer, change - start, black);
    start = change;
    black = !black;
  }
  PutRun(writer, width - start, black);
}

// T.4 two-dimensional coding of cur against ref; both lists end with the
// end markers.
void EncodeTwoDimensional(BitWriter& writer, const int* cur, const int* ref, int width) {
  // a0 starts at -1, an imaginary white pixel before the row, which is why the first horizontal
  // run is measured from max(a0, 0).
  int a0 = -1;
  size_t ia = 0;  // index in cur of a1
  size_t ib = 0;  // index in ref of the first changing element right of a0
  while (a0 < width) {
    while (cur[ia] <= a0) ++ia;
    while (ref[ib] <= a0) ++ib;
    const int a1 = cur[ia];
    // Even indexes change to black, so a0's colour is black when a1's index
    // is odd; b1 must change to the other colour, i.e. share a1's parity.
    const size_t colour = ia & 1;
    const size_t b1Index = ib + ((ib & 1) != colour ? 1 : 0);
    const int b1 = ref[b1Index];
    const int b2 = ref[b1Index + 1];
    // Pass mode: the reference line has a complete run before a1, so a0 moves to b2 and its colour
    // stays the same.
    if (b2 < a1) {
      writer.Put(kPass);
      a0 = b2;
      continue;
    }
    const int delta = a1 - b1;
    // Vertical mode when a1 lies within 3 of b1: a1 = 10 and b1 = 12 give delta -2 and
    // kVertical[1].
    if (delta >= -3 && delta <= 3) {
      writer.Put(kVertical[delta + 3]);
      a0 = a1;
      continue;
    }
    // Horizontal mode sends the run up to a1 in a0's colour, then the run from a1 to a2 in the
    // other colour.
    const int a2 = cur[ia + 1];
    writer.Put(kHorizontal);
    PutRun(writer, a1 - std::max(a0, 0), colour != 0);
    PutRun(writer, a2 - a1, colour == 0);
    a0 = a2;
  }
}

// The width is locked by the first row of each image, because HasReference is false only before
// that row and after ReleaseRows.
void CheckWidth(FaxEncodeState& state, int width) {
  if (width <= 0) throw std::logic_error("fax row width must be positive");
  if (state.HasReference && width != state.Width)
    throw std::logic_error("fax rows of one image must share their width");
  state.Width = width;
}

// Assigning empty vectors frees their storage, which clear would keep; resetting HasReference and
// Width lets the state start a new image.
void ReleaseRows(FaxEncodeState& state) {
  state.ReferenceLine = std::vector<int>();
  state.CodingLine = std::vector<int>();
  state.RowCopy = std::vector<uint8_t>();
  state.HasReference = false;
  state.Width = 0;
}

}  // namespace

// Codes each row against the row above, using changing elements only.
void FaxEncodeG4(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                 FaxEncodeState& state) {
  BitWriter writer(out, fillOrder, abort, state);
  // The end call sends two EOL codes, pads to a byte and leaves the state empty and reusable.
  if (row == nullptr) {
    writer.Put(kEol);
    writer.Put(kEol);
    writer.PadToByte();
    writer.Finish(state);
    ReleaseRows(state);
    return;
  }
  CheckWidth(state, width);
  // For the first row the reference is the all-white line, so that row is coded two-dimensionally
  // like every other row.
  if (!state.HasReference) {
    state.ReferenceLine.assign(kEndMarkers, width);  // the all-white line above the image
    state.HasReference = true;
  }
  FindChanges(row, width, state, state.CodingLine);
  EncodeTwoDimensional(writer, state.CodingLine.data(), state.ReferenceLine.data(), width);
  // The coded row becomes the next reference; the old reference's storage is reused as the next
  // CodingLine.
  state.ReferenceLine.swap(state.CodingLine);
  writer.Finish(state);
}

// Each row starts with an EOL and a one-bit tag; only the first row of an image is coded
// one-dimensionally.
void FaxEncodeG32D(const uint8_t* row, int width, ByteSink& out, int fillOrder, bool& abort,
                   FaxEncodeState& state) {
  BitWriter writer(out, fillOrder, abort, state);
  if (row == nullptr) {
    // A single EOL ends the data here, then padding to a whole byte.
    writer.Put(kEol);
    writer.PadToByte();
    writer.Finish(state);
    ReleaseRows(state);
    return;
  }
  CheckWidth(state, width);
  writer.Put(kEol);
  FindChanges(row, width, state, state.CodingLine);
  if (!state.HasReference) {
    // Tag bit 1 marks a one-dimensional row and tag bit 0 a two-dimensional one.
    writer.Put(Code{1, 1});
    EncodeOneDimensional(writer, state.CodingLine, width);
    state.HasReference = true;
  } else {
    writer.Put(Code{0, 1});
    EncodeTwoDimensional(writer, state.CodingLine.data(), state.ReferenceLine.data(), width);
  }
  state.ReferenceLine.swap(state.CodingLine);
  writer.Finish(state);
}

}  // namespace pictavo
