// DirectDraw Surface: the first surface's top level, uncompressed (by bit
// masks, or 16- and 32-bit integer and floating-point samples) or block
// compressed as DXT1, DXT3, DXT5, BC4, BC5, BC6H or BC7. Forms of one
// channel show grey, of two red and green.
// Signed BC4 and BC5 hold -1..1 (normal maps); they are shown as texture
// viewers show them, -1 as 0 and 1 as 255. Signed BC6H is colour light and
// is clipped to 0..1 like the unsigned form.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/bptc_blocks.h"
#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

using formats::Bgra;
using formats::GetU16LE;
using formats::GetU32LE;

constexpr uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCc = 0x4, kRgb = 0x40,
                   kLuminance = 0x20000;
// Packs four characters with the first in the lowest byte, so the result equals GetU32LE of the
// same four bytes as they lie in the file.
constexpr uint32_t FourCc(const char (&s)[5]) {
  return static_cast<uint32_t>(s[0]) | (s[1] << 8) | (s[2] << 16) |
         (static_cast<uint32_t>(s[3]) << 24);
}

// Masks and Wide are per-pixel layouts; the other kinds are 4x4 blocks, 8 bytes each for Dxt1 and
// Bc4 and 16 bytes for the rest, as Read counts them.
enum class DdsKind { Masks, Wide, Dxt1, Dxt3, Dxt5, Bc4, Bc5, Bc6h, Bc7 };

// Samples of the wide uncompressed forms, one to four channels each.
enum class WideSample { Unorm16, Half, Float };

// ParseHeader fills this in and Read uses it. `data` is the offset of the first pixel byte: 128
// after the plain header, or 148 when the DX10 extension follows it.
struct DdsInfo {
  uint32_t width = 0, height = 0;
  DdsKind kind = DdsKind::Masks;
  // Bits per pixel of the mask layouts. Once ParseHeader returns true this is only 8, 16, 24 or
  // 32. Block and wide kinds do not use it.
  uint32_t bits = 0;
  // Each mask selects a field of the little-endian pixel word. A zero mask means the channel is
  // absent.
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
  // Luminance from masks[0] goes to all three colour channels. With masks[0] zero, the alpha field
  // is shown as grey instead.
  bool gray = false;
  WideSample wideSample = WideSample::Float;
  int wideChannels = 0;        // red first; one channel is shown grey
  bool isSigned = false;       // BC4, BC5 and BC6H blocks of signed values
  bool premultiplied = false;  // DXT2 and DXT4: colour already scaled by alpha
  size_t data = 128;
};

// Leaves `kind` at its default Masks. It returns true so a switch case can return the call
// directly.
bool SetMasks(DdsInfo& info, uint32_t bits, std::array<uint32_t, 4> masks, bool gray = false) {
  info.bits = bits;
  info.masks = masks;
  info.gray = gray;
  return true;
}

// Also returns true, so a case can return it directly.
bool SetWide(DdsInfo& info, WideSample sample, int channels) {
  info.kind = DdsKind::Wide;
  info.wideSample = sample;
  info.wideChannels = channels;
  return true;
}

// Older writers put these format numbers where the four characters go.
bool ParseNumberedFormat(uint32_t number, DdsInfo& info) {
  // Any number not listed here makes the header unreadable.
  switch (number) {
    case 36:
      return SetWide(info, WideSample::Unorm16, 4);
    case 111:
      return SetWide(info, WideSample::Half, 1);
    case 112:
      return SetWide(info, WideSample::Half, 2);
    case 113:
      return SetWide(info, WideSample::Half, 4);
    case 114:
      return SetWide(info, WideSample::Float, 1);
    case 115:
      return SetWide(info, WideSample::Float, 2);
    case 116:
      return SetWide(info, WideSample::Float, 4);
    default:
      return false;
  }
}

bool ParseHeader(ByteView file, DdsInfo& info) {
  // 128 bytes hold the 4-byte magic and the 124-byte header. A shorter buffer is refused before
  // any field is read.
  if (!file.data || file.size < 128 || GetU32LE(file.data) != FourCc("DDS ")) return false;
  const uint8_t* h = file.data + 4;
  // The header's own size field must be 124.
  if (GetU32LE(h) != 124) return false;
  // Height is stored before width.
  info.height = GetU32LE(h + 8);
  info.width = GetU32LE(h + 12);
  if (info.width == 0 || info.height == 0) return false;
  // The pixel-format block starts 72 bytes into the header: flags at +4, the four-character code
  // at +8, the bit count at +12, and four masks at +16 to +28.
  const uint8_t* pf = h + 72;
  const uint32_t flags = GetU32LE(pf + 4);
  const uint32_t fourCc = GetU32LE(pf + 8);
  if (flags & kFourCc) {
    uint32_t code = fourCc;
    // The extension is 20 bytes after the first 128, and its format number sits at offset 128.
    // Pixels then start at 148.
    if (fourCc == FourCc("DX10")) {
      if (file.size < 148) return false;
      info.data = 148;
      // Typeless, plain and sRGB variants read alike.
      switch (GetU32LE(file.data + 128)) {
        // 32-bit pixels with red in the lowest byte and alpha in the highest.
        case 27:
        case 28:
        case 29:
        case 30:
          info.bits = 32;
          info.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
          return true;
        // Red is in bits 16 to 23 and blue in the lowest byte, with alpha on top.
        case 87:
        case 90:
        case 91:
          info.bits = 32;
          info.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
          return true;
        // Same byte order as above, but with no alpha mask, so Field gives every pixel alpha 255.
        case 88:
        case 92:
        case 93:
          info.bits = 32;
          info.masks = {0xFF0000, 0xFF00, 0xFF, 0};
          return true;
        // Wide forms. The sample type and channel count set here give Read's pixelBytes; for
        // example Half with 4 channels is 8 bytes a pixel.
        case 1:
        case 2:
          return SetWide(info, WideSample::Float, 4);
        case 5:
        case 6:
          // Three floats make 12 bytes a pixel; alpha stays 255 in Read.
          return SetWide(info, WideSample::Float, 3);
        case 9:
        case 10:
          return SetWide(info, WideSample::Half, 4);
        case 11:
          return SetWide(info, WideSample::Unorm16, 4);
        case 15:
        case 16:
          return SetWide(info, WideSample::Float, 2);
        case 23:
        case 24:
          // Three 10-bit fields and a 2-bit alpha. Field scales each to 8 bits on its own maximum,
          // 1023 or 3.
          return SetMasks(info, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000});
        case 33:
        case 34:
          return SetWide(info, WideSample::Half, 2);
        case 35:
          // Two 16-bit fields go to red and green; blue is absent and reads 0.
          return SetMasks(info, 32, {0xFFFF, 0xFFFF0000, 0, 0});
        case 39:
        case 41:
          return SetWide(info, WideSample::Float, 1);
        case 48:
        case 49:
          return SetMasks(info, 16, {0xFF, 0xFF00, 0, 0});
        case 53:
        case 54:
          return SetWide(info, WideSample::Half, 1);
        case 56:
          // One 16-bit grey field.
          return SetMasks(info, 16, {0xFFFF, 0, 0, 0}, true);
        case 60:
        case 61:
          return SetMasks(info, 8, {0xFF, 0, 0, 0}, true);
        case 65:  // alpha only, shown as grey
          // Because masks[0] is 0, Read shows this alpha field as grey and the pixel as opaque.
          return SetMasks(info, 8, {0, 0, 0, 0xFF}, true);
        case 85:
          // 5-6-5 colour with no alpha.
          return SetMasks(info, 16, {0xF800, 0x07E0, 0x001F, 0});
        case 86:
          return SetMasks(info, 16, {0x7C00, 0x03E0, 0x001F, 0x8000});
        case 115:
          return SetMasks(info, 16, {0x0F00, 0x00F0, 0x000F, 0xF000});
        case 79:
        case 80:
        case 81:
          info.kind = DdsKind::Bc4;
          // Within each group of three codes, only the last counts as signed.
          info.isSigned = GetU32LE(file.data + 128) == 81;
          return true;
        case 82:
        case 83:
        case 84:
          info.kind = DdsKind::Bc5;
          info.isSigned = GetU32LE(file.data + 128) == 84;
          return true;
        case 94:
        case 95:
        case 96:
          info.kind = DdsKind::Bc6h;
          info.isSigned = GetU32LE(file.data + 128) == 96;
          return true;
        case 97:
        case 98:
        case 99:
          info.kind = DdsKind::Bc7;
          return true;
        case 70:
        case 71:
        case 72:
          // Block codes are turned into four-character codes so they share the classification that
          // follows the switch.
          code = FourCc("DXT1");
          break;
        case 73:
        case 74:
        case 75:
          code = FourCc("DXT3");
          break;
        case 76:
        case 77:
        case 78:
          code = FourCc("DXT5");
          break;
        default:
          return false;
      }
    }
    // DXT2 and DXT4 decode as DXT3 and DXT5, and are flagged as premultiplied below.
    if (code == FourCc("DXT1"))
      info.kind = DdsKind::Dxt1;
    else if (code == FourCc("DXT2") || code == FourCc("DXT3"))
      info.kind = DdsKind::Dxt3;
    else if (code == FourCc("DXT4") || code == FourCc("DXT5"))
      info.kind = DdsKind::Dxt5;
    else if (code == FourCc("ATI1") || code == FourCc("BC4U") || code == FourCc("BC4S"))
      info.kind = DdsKind::Bc4;
    else if (code == FourCc("ATI2") || code == FourCc("BC5U") || code == FourCc("BC5S"))
      info.kind = DdsKind::Bc5;
    else
      return ParseNumberedFormat(code, info);
    // On the DX10 path only DXT codes reach here, so isSigned stays false there.
    info.isSigned = code == FourCc("BC4S") || code == FourCc("BC5S");
    info.premultiplied = code == FourCc("DXT2") || code == FourCc("DXT4");
    return true;
  }
  // Without a four-character code, the layout comes from the bit count and the four masks.
  info.bits = GetU32LE(pf + 12);
  for (int i = 0; i < 4; ++i) info.masks[i] = GetU32LE(pf + 16 + 4 * i);
  // The alpha mask counts only when a flag says alpha exists; otherwise it is cleared and Field
  // gives 255.
  if (!(flags & kAlphaPixels) && !(flags & kAlphaOnly)) info.masks[3] = 0;
  // Grey for luminance, or for alpha-only data that has no RGB flag.
  if (flags & kLuminance || (flags & kAlphaOnly && !(flags & kRgb))) info.gray = true;
  // At least one of the RGB, luminance or alpha-only flags is required.
  if (!(flags & (kRgb | kLuminance | kAlphaOnly))) return false;
  // Only whole-byte sizes up to 32 bits; Read assembles that many bytes per pixel.
  if (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32) return false;
  // Writers leave masks of wider layouts behind: bits outside the pixel
  // read nothing, and a luminance mask left with none is the whole pixel.
  const uint32_t pixelBits = info.bits == 32 ? 0xFFFFFFFFu : (1u << info.bits) - 1;
  // This is decided before masking. For example, an 8-bit luminance pixel whose mask is 0xFF00 has
  // no bits inside 0xFF, so its mask becomes 0xFF rather than 0.
  const bool luminanceOutside = info.gray && info.masks[0] != 0 && !(info.masks[0] & pixelBits);
  // For 32 bits the mask is set directly, because 1u << 32 is undefined. For 16 bits pixelBits is
  // 0xFFFF.
  for (uint32_t& mask : info.masks) mask &= pixelBits;
  if (luminanceOutside) info.masks[0] = pixelBits;
  return true;
}

// A masked field scaled to 8 bits; a missing mask gives `none`.
uint8_t Field(uint32_t pixel, uint32_t mask, uint8_t none) {
  if (mask == 0) return none;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  return formats::Scale8((pixel & mask) >> shift, max);
}

// Unorm16 and Half samples are 2 bytes; Float samples are 4.
uint64_t WideSampleBytes(WideSample sample) { return sample == WideSample::Float ? 4 : 2; }

// Decodes IEEE half precision. Exponent 31 is infinity or NaN; exponent 0 is subnormal,
// mantissa·2^-24; otherwise (1024+mantissa)·2^(exponent-25). For example 0x3C00 has exponent 15,
// giving 1024·2^-10 = 1.0.
double HalfValue(uint16_t half) {
  const int exponent = (half >> 10) & 31, mantissa = half & 1023;
  const double magnitude = exponent == 31  ? (mantissa ? NAN : INFINITY)
                           : exponent == 0 ? std::ldexp(mantissa, -24)
                                           : std::ldexp(1024 + mantissa, exponent - 25);
  return half & 0x8000 ? -magnitude : magnitude;
}

double WideValue(const uint8_t* p, WideSample sample) {
  // 65535 maps to 1.0.
  if (sample == WideSample::Unorm16) return GetU16LE(p) / 65535.0;
  if (sample == WideSample::Half) return HalfValue(GetU16LE(p));
  const uint32_t bits = GetU32LE(p);
  float value;
  // Reinterprets the bits as a float without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Light and levels of 0..1 as 8 bits; beyond the range clipped, NaN black.
uint8_t Show(double value) {
  // Written as !(value > 0) so that NaN, negatives and zero all give 0.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  // For example 0.5 gives 127.5, which lround makes 128.
  return static_cast<uint8_t>(std::lround(value * 255));
}

// Widens each field by repeating its top bits: red 31 gives 248|7 = 255, and green 63 gives 252|3
// = 255.
Bgra From565(uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return Bgra{static_cast<uint8_t>((b << 3) | (b >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
              static_cast<uint8_t>((r << 3) | (r >> 2)), 255};
}

Bgra Unpremultiplied(Bgra c) {
  // Zero alpha is left alone, which avoids dividing by zero.
  if (c.a == 0 || c.a == 255) return c;
  const auto undo = [a = c.a](uint8_t v) {
    // Rounded division capped at 255. For example v=64 and a=128 give (16320+64)/128 = 128.
    return static_cast<uint8_t>(std::min(255, (v * 255 + a / 2) / a));
  };
  return Bgra{undo(c.b), undo(c.g), undo(c.r), c.a};
}

// A weighted mean that truncates; Mix(255, 0, 2, 1) is 170.
uint8_t Mix(int a, int b, int wa, int wb) {
  return static_cast<uint8_t>((a * wa + b * wb) / (wa + wb));
}

// The four colours of a colour block; three plus transparent black for DXT1
// blocks whose first colour is not above the second.
std::array<Bgra, 4> BlockColours(const uint8_t* block, bool dxt1) {
  // The mode is chosen by comparing the raw 16-bit values, not the widened colours.
  const uint16_t v0 = GetU16LE(block), v1 = GetU16LE(block + 2);
  const Bgra c0 = From565(v0), c1 = From565(v1);
  std::array<Bgra, 4> c{c0, c1, {}, {}};
  // The colour halves of DXT3 and DXT5 always use four colours.
  if (v0 > v1 || !dxt1) {
    c[2] = Bgra{Mix(c0.b, c1.b, 2, 1), Mix(c0.g, c1.g, 2, 1), Mix(c0.r, c1.r, 2, 1), 255};
    c[3] = Bgra{Mix(c0.b, c1.b, 1, 2), Mix(c0.g, c1.g, 1, 2), Mix(c0.r, c1.r, 1, 2), 255};
  } else {
    c[2] = Bgra{Mix(c0.b, c1.b, 1, 1), Mix(c0.g, c1.g, 1, 1), Mix(c0.r, c1.r, 1, 1), 255};
    c[3] = Bgra{0, 0, 0, 0};
  }
  return c;
}

// When a0 > a1 there are eight levels; with a0=255 and a1=0, a[2] = 255·6/7 = 218. Otherwise there
// are six levels plus 0 and 255.
std::array<uint8_t, 8> Dxt5Alphas(int a0, int a1) {
  std::array<uint8_t, 8> a{static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) a[i + 1] = static_cast<uint8_t>((a0 * (7 - i) + a1 * i) / 7);
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = static_cast<uint8_t>((a0 * (5 - i) + a1 * i) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  return a;
}

// One channel of a BC4 block (also the halves of BC5): eight levels
// between two endpoints, a 3-bit index per texel.
std::array<uint8_t, 16> ChannelBlock(const uint8_t* block) {
  // BC4 levels are built exactly like DXT5 alpha levels.
  const std::array<uint8_t, 8> levels = Dxt5Alphas(block[0], block[1]);
  uint64_t indexes = 0;
  // 48 index bits, little-endian; texel i uses bits 3i to 3i+2.
  for (int i = 0; i < 6; ++i) indexes |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  std::array<uint8_t, 16> channel{};
  // Texels are in row order: i % 4 is the column and i / 4 the row, as Read places them.
  for (int i = 0; i < 16; ++i) channel[i] = levels[(indexes >> (3 * i)) & 7];
  return channel;
}

// A signed level of -1..1 shown as 0..255, halves to even.
uint8_t ShowSigned(double level) {
  // -1 gives 0 and 1 gives 255. 0 gives 127.5, which nearbyint in the default rounding mode takes
  // to the even 128.
  return static_cast<uint8_t>(std::clamp(std::nearbyint((level + 1.0) * 127.5), 0.0, 255.0));
}

// A BC4 channel of signed bytes: -128 means -1 as -127 does, and the six
// level form has -1 and 1 as its last two levels.
std::array<uint8_t, 16> SignedChannelBlock(const uint8_t* block) {
  // Casting the byte to int8_t reads the endpoint as signed.
  const int e0 = std::max(-127, int{static_cast<int8_t>(block[0])});
  const int e1 = std::max(-127, int{static_cast<int8_t>(block[1])});
  // Levels are kept as doubles so the interpolated steps are not truncated before scaling.
  std::array<double, 8> levels{double(e0), double(e1)};
  if (e0 > e1) {
    for (int i = 1; i < 7; ++i) levels[i + 1] = (e0 * (7 - i) + e1 * i) / 7.0;
  } else {
    for (int i = 1; i < 5; ++i) levels[i + 1] = (e0 * (5 - i) + e1 * i) / 5.0;
    levels[6] = -127;
    levels[7] = 127;
  }
  uint64_t indexes = 0;
  for (int i = 0; i < 6; ++i) indexes |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  std::array<uint8_t, 16> channel{};
  // Dividing by 127 brings each level to -1..1 for ShowSigned.
  for (int i = 0; i < 16; ++i) channel[i] = ShowSigned(levels[(indexes >> (3 * i)) & 7] / 127);
  return channel;
}

// BC4 is grey; BC5 carries red and green (normal maps) with blue left 0.
void DecodeOtherBlock(DdsKind kind, bool isSigned, const uint8_t* block, BlockTexels& texels) {
  // BC7 and BC6H blocks go to the decoders from bptc_blocks.h.
  if (kind == DdsKind::Bc7) {
    DecodeBc7Block(block, texels);
    return;
  }
  if (kind == DdsKind::Bc6h) {
    DecodeBc6hBlock(block, isSigned, texels);
    return;
  }
  const auto channel = [isSigned](const uint8_t* half) {
    return isSigned ? SignedChannelBlock(half) : ChannelBlock(half);
  };
  const std::array<uint8_t, 16> red = channel(block);
  if (kind == DdsKind::Bc4) {
    for (int i = 0; i < 16; ++i) texels[i] = Bgra{red[i], red[i], red[i], 255};
    return;
  }
  // The second 8 bytes of a BC5 block hold green.
  const std::array<uint8_t, 16> green = channel(block + 8);
  for (int i = 0; i < 16; ++i) texels[i] = Bgra{0, green[i], red[i], 255};
}

// The header and its optional extension, all a probe needs.
constexpr size_t kHeaderBytes = 148;

// Decodes only the first surface's top level, so every file that parses has one frame.
class DdsReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    DdsInfo info;
    return ParseHeader(file, info) ? 1 : 0;
  }

  // ParseHeader needs 128 bytes, or 148 with DX10, so kHeaderBytes covers both cases.
  bool Recognizes(ByteSource& source) const override {
    const std::vector<uint8_t> head = ReadRange(source, 0, kHeaderBytes);
    DdsInfo info;
    return ParseHeader({head.data(), head.size()}, info);
  }

  bool ProbesHeaderOnly() const override { return true; }
  // The frame argument is unused because there is only one frame.
  FrameProbe Probe(ByteSource& source, int /*frame*/) const override {
    const std::vector<uint8_t> head = ReadRange(source, 0, kHeaderBytes);
    DdsInfo info;
    FrameProbe probe;
    if (!ParseHeader({head.data(), head.size()}, info)) return probe;
    probe.FrameCount = 1;
    // Width and height are uint32 in the header, so they are capped before narrowing to int.
    probe.Width = static_cast<int>(std::min<uint32_t>(info.width, INT32_MAX));
    probe.Height = static_cast<int>(std::min<uint32_t>(info.height, INT32_MAX));
    return probe;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    DdsInfo info;
    if (params.FrameIndex != 0 || !ParseHeader(file, info)) return false;
    // Checked before the int casts on the next line.
    if (!FrameFits(info.width, info.height, maxPixels)) return false;
    const int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    const uint8_t* data = file.data + info.data;
    // This cannot wrap: ParseHeader required at least 128 bytes, and 148 when the offset is 148.
    const size_t available = file.size - info.data;
    // Rounds up to whole blocks; a width of 5 gives 2 block columns.
    const uint64_t blocksX = (info.width + 3) / 4, blocksY = (info.height + 3) / 4;
    const size_t blockBytes = info.kind == DdsKind::Dxt1 || info.kind == DdsKind::Bc4 ? 8 : 16;
    const uint64_t pixelBytes = info.kind == DdsKind::Wide
                                    ? WideSampleBytes(info.wideSample) * info.wideChannels
                                    : info.bits / 8;
    const bool plain = info.kind == DdsKind::Masks || info.kind == DdsKind::Wide;
    // Computed in 64 bits. For example a 5x3 DXT1 image needs 2·1·8 = 16 bytes.
    const uint64_t needed =
        plain ? pixelBytes * info.width * info.height : blocksX * blocksY * blockBytes;
    // Checked once before decoding, so every pixel and block read below stays inside the data.
    if (needed > available) return false;
    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;
    // Alpha is kept in a separate plane; `put` writes colour and alpha together.
    std::unique_ptr<Bitmap> alpha = formats::MakeAlphaPlane(bitmap);
    if (!alpha) return false;
    const auto put = [&](int x, int y, const Bgra& c) {
      // Drops the texels of edge blocks that fall outside the image.
      if (x >= width || y >= height) return;
      formats::PutBgr(bitmap, x, y, c.b, c.g, c.r);
      alpha->Row(y)[x] = c.a;
    };

    if (info.kind == DdsKind::Wide) {
      const uint64_t sampleBytes = WideSampleBytes(info.wideSample);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Pixels are packed with no padding at the ends of rows.
          const uint8_t* p = data + (static_cast<size_t>(y) * width + x) * pixelBytes;
          // Missing channels read as 0 for colour and 255 for alpha.
          uint8_t v[4] = {0, 0, 0, 255};
          for (int c = 0; c < info.wideChannels; ++c)
            v[c] = Show(WideValue(p + c * sampleBytes, info.wideSample));
          // One channel is copied to all three as grey; two channels leave blue at 0.
          if (info.wideChannels == 1) v[1] = v[2] = v[0];
          // v holds red first, while Bgra takes blue first.
          put(x, y, Bgra{v[2], v[1], v[0], v[3]});
        }
      }
    } else if (info.kind == DdsKind::Masks) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = data + (static_cast<size_t>(y) * width + x) * pixelBytes;
          uint32_t v = 0;
          // Assembles a little-endian word of 1 to 4 bytes, so 24-bit pixels work too.
          for (uint64_t i = 0; i < pixelBytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
          const uint8_t a = Field(v, info.masks[3], 255);
          if (info.gray) {
            // Alpha-only surfaces show their alpha as gray.
            const uint8_t l = info.masks[0] ? Field(v, info.masks[0], 0) : a;
            // For alpha-only data, l is the alpha value and the pixel is made opaque.
            put(x, y, Bgra{l, l, l, info.masks[0] ? a : uint8_t{255}});
          } else {
            put(x, y,
                Bgra{Field(v, info.masks[2], 0), Field(v, info.masks[1], 0),
                     Field(v, info.masks[0], 0), a});
          }
        }
      }
    } else {
      for (uint64_t by = 0; by < blocksY; ++by) {
        for (uint64_t bx = 0; bx < blocksX; ++bx) {
          // Blocks are stored row by row.
          const uint8_t* block = data + (by * blocksX + bx) * blockBytes;
          if (info.kind != DdsKind::Dxt1 && info.kind != DdsKind::Dxt3 &&
              info.kind != DdsKind::Dxt5) {
            BlockTexels texels;
            DecodeOtherBlock(info.kind, info.isSigned, block, texels);
            for (int i = 0; i < 16; ++i)
              put(static_cast<int>(bx * 4 + i % 4), static_cast<int>(by * 4 + i / 4), texels[i]);
            continue;
          }
          // In DXT3 and DXT5 the first 8 bytes are alpha and the colour block follows.
          const uint8_t* colourBlock = info.kind == DdsKind::Dxt1 ? block : block + 8;
          const auto colours = BlockColours(colourBlock, info.kind == DdsKind::Dxt1);
          // A 2-bit colour index per texel; texel i uses bits 2i and 2i+1.
          const uint32_t indexes = GetU32LE(colourBlock + 4);
          uint64_t alphaBits = 0;
          std::array<uint8_t, 8> alphas{};
          if (info.kind == DdsKind::Dxt5) {
            alphas = Dxt5Alphas(block[0], block[1]);
            for (int i = 0; i < 6; ++i) alphaBits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
          }
          for (int i = 0; i < 16; ++i) {
            Bgra c = colours[(indexes >> (2 * i)) & 3];
            if (info.kind == DdsKind::Dxt3) {
              // Two 4-bit alphas per byte, low nibble first. Multiplying by 17 maps 15 to 255.
              const int nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
              c.a = static_cast<uint8_t>(nibble * 17);
            } else if (info.kind == DdsKind::Dxt5) {
              c.a = alphas[(alphaBits >> (3 * i)) & 7];
            }
            // Premultiplication is undone only once the texel's alpha is known.
            if (info.premultiplied) c = Unpremultiplied(c);
            put(static_cast<int>(bx * 4 + i % 4), static_cast<int>(by * 4 + i / 4), c);
          }
        }
      }
    }
    // The alpha plane is handed on only after every texel has been written.
    formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    formats::SetSize(params, width, height);
    return true;
  }
};

}  // namespace

// Each call returns a new reader.
std::unique_ptr<FormatReader> MakeDdsReader() { return std::make_unique<DdsReader>(); }

}  // namespace pictavo
