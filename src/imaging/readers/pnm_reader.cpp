// Netpbm PBM, PGM and PPM, plain (P1-P3) and raw (P4-P6).

#include <algorithm>
#include <vector>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

// A read cursor over the file bytes; every method moves the same position forward.
class PnmParser {
 public:
  // Null data are treated as empty, so every read fails.
  explicit PnmParser(ByteView file) : m_data(file.data), m_size(file.data ? file.size : 0) {}

  // Skips white space and "#" comments, then reads a decimal number.
  bool Number(uint32_t& value, int maxDigits = 10) {
    SkipSpace();
    if (m_pos >= m_size || m_data[m_pos] < '0' || m_data[m_pos] > '9') return false;
    uint64_t v = 0;
    for (int digits = 0; m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9'; ++digits) {
      // An eleventh digit fails the number instead of ending it, so v stays well within 64 bits
      // before the range check.
      if (digits >= maxDigits) return false;
      v = v * 10 + (m_data[m_pos++] - '0');
    }
    // For example, "4294967296" has ten digits but is refused here.
    if (v > UINT32_MAX) return false;
    value = static_cast<uint32_t>(v);
    return true;
  }
  // A plain PBM sample: one "0" or "1", possibly not separated from the next.
  bool Bit(bool& set) {
    SkipSpace();
    if (m_pos >= m_size || (m_data[m_pos] != '0' && m_data[m_pos] != '1')) return false;
    set = m_data[m_pos++] == '1';
    return true;
  }
  void SkipSpace() {
    while (m_pos < m_size) {
      const uint8_t c = m_data[m_pos];
      // A comment runs to the end of its line, and that line break is then skipped as space.
      if (c == '#') {
        while (m_pos < m_size && m_data[m_pos] != '\n' && m_data[m_pos] != '\r') ++m_pos;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++m_pos;
      } else {
        break;
      }
    }
  }
  // The single white space character that ends the header of a raw file.
  bool EndHeader() {
    // Number stops right before the header's last white space, so this takes exactly one byte and
    // the raw samples start after it; unlike SkipSpace it does not accept \v or \f.
    if (m_pos >= m_size) return false;
    const uint8_t c = m_data[m_pos];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    ++m_pos;
    return true;
  }
  size_t Position() const { return m_pos; }
  void SetPosition(size_t pos) { m_pos = pos; }
  size_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_data; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

struct PnmHeader {
  int kind = 0;  // 1..6
  uint32_t width = 0, height = 0, maxValue = 1;
};

bool ParseHeader(PnmParser& in, PnmHeader& h) {
  in.SkipSpace();
  const size_t at = in.Position();
  // White space and comments may come before the magic "P" and its digit.
  if (at + 2 > in.Size() || in.Data()[at] != 'P') return false;
  h.kind = in.Data()[at + 1] - '0';
  if (h.kind < 1 || h.kind > 6) return false;
  in.SetPosition(at + 2);
  // A zero width or height is refused.
  if (!in.Number(h.width) || !in.Number(h.height) || h.width == 0 || h.height == 0) return false;
  if (h.kind != 1 && h.kind != 4) {
    // Only PBM (kinds 1 and 4) keeps maxValue 1; every other kind reads it and needs 1 to 65535.
    if (!in.Number(h.maxValue) || h.maxValue == 0 || h.maxValue > 65535) return false;
  }
  return true;
}

class PnmReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    PnmParser in(file);
    PnmHeader h;
    return ParseHeader(in, h) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    PnmParser in(file);
    PnmHeader h;
    if (params.FrameIndex != 0 || !ParseHeader(in, h)) return false;
    if (!FrameFits(h.width, h.height, maxPixels)) return false;
    const bool raw = h.kind >= 4;
    // Raw kinds need exactly one white space byte before their samples.
    if (raw && !in.EndHeader()) return false;
    const bool bilevel = h.kind == 1 || h.kind == 4;
    const int channels = (h.kind == 3 || h.kind == 6) ? 3 : 1;
    // A maxValue above 255 means two-byte big-endian samples.
    const int sampleBytes = h.maxValue > 255 ? 2 : 1;
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;

    // Refuse data too short for the image before making the store; a plain
    // sample takes at least one byte (two when separated).
    const uint64_t remaining = in.Size() - in.Position();
    if (raw) {
      // Raw PBM rows are padded to whole bytes: width 10 and height 3 need 6 bytes.
      const uint64_t need = bilevel ? (h.width + 7) / 8 * static_cast<uint64_t>(h.height)
                                    : pixels * channels * sampleBytes;
      if (need > remaining) return false;
    } else if (pixels * channels > remaining) {
      return false;
    }

    if (!formats::AllocateFrame(bitmap, h.width, h.height,
                                bilevel ? PixelFormat::pf1g : PixelFormat::pf24RGB, maxPixels))
      return false;

    // The raw samples start here; the length check above has already shown they fit.
    const uint8_t* raw8 = in.Data() + in.Position();
    size_t rawPos = 0;
    const auto sample = [&](uint32_t& v) -> bool {
      // A plain sample reads at most six digits and must not exceed maxValue; a raw one is one or
      // two bytes taken as they are.
      if (!raw) return in.Number(v, 6) && v <= h.maxValue;
      v = sampleBytes == 2 ? formats::GetU16BE(raw8 + rawPos) : raw8[rawPos];
      rawPos += sampleBytes;
      return true;
    };

    for (uint32_t y = 0; y < h.height; ++y) {
      if (bilevel) {
        uint8_t* row = bitmap.Row(y);
        // The row is cleared first so that padding bits past the width stay 0.
        std::fill(row, row + bitmap.RowLength(), 0);
        if (raw) {
          // PBM stores 1 for black; the bitmap stores 1 for white.
          const size_t lineBytes = (h.width + 7) / 8;
          for (size_t i = 0; i < lineBytes; ++i) row[i] = static_cast<uint8_t>(~raw8[rawPos + i]);
          rawPos += lineBytes;
          // Cleared after the inversion; at width 10 the mask 0xC0 keeps the 2 real bits of
          // row[1].
          if (h.width % 8) row[h.width / 8] &= static_cast<uint8_t>(0xFF00 >> (h.width % 8));
        } else {
          for (uint32_t x = 0; x < h.width; ++x) {
            bool black;
            // A missing or bad plain bit fails the whole read.
            if (!in.Bit(black)) return false;
            formats::PutBit(bitmap, x, y, !black);
          }
        }
        continue;
      }
      for (uint32_t x = 0; x < h.width; ++x) {
        uint32_t v[3];
        for (int c = 0; c < channels; ++c)
          if (!sample(v[c])) return false;
        // Grey samples fill all three colour channels.
        if (channels == 1) v[1] = v[2] = v[0];
        // Samples come in the order red, green, blue, while PutBgr takes blue first.
        formats::PutBgr(bitmap, x, y, formats::Scale8(v[2], h.maxValue),
                        formats::Scale8(v[1], h.maxValue), formats::Scale8(v[0], h.maxValue));
      }
    }
    // The size is recorded only after every row has been read.
    formats::SetSize(params, h.width, h.height);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakePnmReader() { return std::make_unique<PnmReader>(); }

}  // namespace pictavo
