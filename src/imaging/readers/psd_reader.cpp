// Photoshop PSD and PSB: the merged composite image stored after the layers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/readers/formats_support.h"
#include "imaging/readers/psd_layers.h"

namespace pictavo {
namespace {

enum class PsdMode : uint16_t {
  Bitmap = 0,
  Gray = 1,
  Indexed = 2,
  Rgb = 3,
  Cmyk = 4,
  Duotone = 8,
  Lab = 9
};

// Image-resource IDs that ParseResources looks for: the resolution block, and the version block
// whose fifth byte, when zero, flags a placeholder composite.
constexpr uint16_t kResolutionResource = 0x03ED;
constexpr uint16_t kVersionResource = 0x0421;

// ParseHeader fills this from the fixed header, the resource blocks and the layer section's
// length. Read then uses it to choose between composing the layers and decoding the stored
// composite.
struct PsdInfo {
  bool big = false;  // PSB
  int channels = 0;
  uint32_t width = 0, height = 0;
  int depth = 0;
  PsdMode mode = PsdMode::Rgb;
  int colourChannels = 0;
  // Three runs of 256 bytes: all reds, then all greens, then all blues. It is copied only for
  // indexed files.
  std::array<uint8_t, 768> palette{};
  int dpiX = 0, dpiY = 0;
  bool mergedAlpha = false;  // the first extra channel is the composite's transparency
  bool matted = false;       // the composite's colour is already blended onto white
  size_t imageData = 0;      // offset of the compression word
  // Saved without a real composite ("maximize compatibility" off): the
  // stored one is a white placeholder and the picture is in the layers.
  bool placeholderComposite = false;
  // Offset and size of the layer and mask section, counted after its length field, as
  // ComposePsdLayers expects.
  size_t layerInfo = 0, layerInfoSize = 0;
};

// Number of channels that hold colour in each mode, before any extra channels. A mode not listed
// gives 0, which makes ParseHeader fail.
int ColourChannels(PsdMode mode) {
  switch (mode) {
    case PsdMode::Bitmap:
    case PsdMode::Gray:
    case PsdMode::Indexed:
    case PsdMode::Duotone:
      return 1;
    case PsdMode::Rgb:
    case PsdMode::Lab:
      return 3;
    case PsdMode::Cmyk:
      return 4;
  }
  return 0;
}

// Walks the image resource blocks, each a signature, ID, even-padded Pascal name, length and
// even-padded data. It stops quietly at the first block that does not fit and keeps whatever was
// found before it.
void ParseResources(const uint8_t* data, size_t size, PsdInfo& info) {
  formats::ByteReader in(data, size);
  // Twelve bytes is the smallest block header: signature 4, ID 2, an empty two-byte name and
  // length 4.
  while (in.Remaining() >= 12) {
    uint32_t signature, length;
    uint16_t id;
    uint8_t nameLength;
    if (!in.U32BE(signature) || !in.U16BE(id) || !in.U8(nameLength)) return;
    // The Pascal name with its length byte is padded to an even size.
    if (!in.Skip(nameLength + ((nameLength + 1) % 2)) || !in.U32BE(length)) return;
    if (length > in.Remaining()) return;
    if (id == kResolutionResource && length >= 16) {
      const uint8_t* p = in.Current();
      // Resolutions are 16.16 fixed point at offsets 0 and 8, so 0x00480000 gives 72.
      info.dpiX = static_cast<int>(std::lround(formats::GetU32BE(p) / 65536.0));
      info.dpiY = static_cast<int>(std::lround(formats::GetU32BE(p + 8) / 65536.0));
    }
    if (id == kVersionResource && length >= 5) info.placeholderComposite = in.Current()[4] == 0;
    if (!in.Skip(length + (length % 2))) return;
  }
}

// Reads the fixed header, colour-mode data, resources and layer section length in file order, and
// records where the composite's compression word lies. Returns false on a wrong signature or
// version, an unsupported mode or depth, or a section that runs past the file.
bool ParseHeader(ByteView file, PsdInfo& info) {
  formats::ByteReader in(file);
  uint32_t signature;
  uint16_t version, channels, depth, mode;
  if (!in.U32BE(signature) || signature != 0x38425053 || !in.U16BE(version) ||
      (version != 1 && version != 2) || !in.Skip(6) || !in.U16BE(channels) ||
      !in.U32BE(info.height) || !in.U32BE(info.width) || !in.U16BE(depth) || !in.U16BE(mode))
    return false;
  info.big = version == 2;
  info.channels = channels;
  info.depth = depth;
  info.mode = static_cast<PsdMode>(mode);
  info.colourChannels = ColourChannels(info.mode);
  // These checks run after the values are stored, so a false result can leave info partly filled.
  if (channels < 1 || channels > 56 || info.width == 0 || info.height == 0) return false;
  if (info.colourChannels == 0 || channels < info.colourChannels) return false;
  // 32-bit samples are floating point, kept for grey and RGB only.
  const bool floatingPoint =
      depth == 32 && (info.mode == PsdMode::Gray || info.mode == PsdMode::Rgb);
  // Bitmap mode takes only 1-bit samples. The other modes take 8 or 16, or 32 for floating-point
  // grey and RGB.
  if (info.mode == PsdMode::Bitmap ? depth != 1 : (depth != 8 && depth != 16 && !floatingPoint))
    return false;

  uint32_t length;
  if (!in.U32BE(length) || length > in.Remaining()) return false;
  if (info.mode == PsdMode::Indexed) {
    if (length < 768) return false;
    std::copy(in.Current(), in.Current() + 768, info.palette.begin());
  }
  // This cannot fail, because length was checked against what remains.
  in.Skip(length);
  if (!in.U32BE(length) || length > in.Remaining()) return false;
  ParseResources(in.Current(), length, info);
  in.Skip(length);

  uint64_t layerSection;
  if (info.big) {
    if (!in.U64BE(layerSection)) return false;
  } else {
    uint32_t l;
    if (!in.U32BE(l)) return false;
    layerSection = l;
  }
  if (layerSection > in.Remaining()) return false;
  // The composite follows the layer section directly, so the section's end is where the
  // compression word lies.
  const size_t layersEnd = in.Position() + static_cast<size_t>(layerSection);
  info.layerInfo = in.Position();
  info.layerInfoSize = static_cast<size_t>(layerSection);
  // 16-bit files keep their layers, and so the count, in a block of their own.
  const int layerCount = PsdLayerCount({in.Current(), static_cast<size_t>(layerSection)},
                                       {info.big, info.depth, info.colourChannels});
  // These are the channels beyond the colour ones. Only the first of them is ever read, and only
  // as alpha.
  const bool extra = info.channels > info.colourChannels;
  // A negative layer count says the merged image has transparency; a file
  // without any layers keeps its extra channel as alpha too.
  info.mergedAlpha = extra && layerCount <= 0;
  // Colour is unmatted only when the count is negative; a file without layers keeps its colours as
  // stored.
  info.matted = extra && layerCount < 0;
  info.imageData = layersEnd;
  return true;
}

// Turns linear 0..1 into an 8-bit sRGB code, clamped. For example, 0.5 gives 1.055 * 0.5^(1/2.4) -
// 0.055 = 0.735, which becomes 188.
uint8_t EncodeSrgb(double linear) {
  const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// CIELab under D50, as Photoshop keeps it, to sRGB (Bradford-adapted).
// `l` runs over 0..1, `a` and `b` are the usual -128..127.
void LabToSrgb(double l, double a, double b, uint8_t& r, uint8_t& g, uint8_t& bl) {
  // `l` is scaled to 0..100 before the usual f(Y). An `l` of 1 with a and b at 0 gives fy of 1,
  // and so the D50 white.
  const double fy = (100 * l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const auto inverse = [](double f) {
    return f > 6.0 / 29 ? f * f * f : 3 * (6.0 / 29) * (6.0 / 29) * (f - 4.0 / 29);
  };
  // The factors 0.9642 and 0.8249 are the white point's X and Z, with Y being 1.
  const double x = 0.9642 * inverse(fx), y = inverse(fy), z = 0.8249 * inverse(fz);
  r = EncodeSrgb(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
  g = EncodeSrgb(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
  bl = EncodeSrgb(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

// Takes the white back out of a colour that was blended onto it with alpha.
uint8_t Unmatte(uint8_t stored, uint8_t alpha) {
  // Fully clear and fully opaque pixels keep their stored colour; returning early for alpha 0 also
  // avoids a division by zero.
  if (alpha == 0 || alpha == 255) return stored;
  // Solves stored = colour * alpha / 255 + (255 - alpha). Stored 200 at alpha 128 gives (73 * 255
  // + 64) / 128 = 145.
  const int colour = stored - (255 - alpha);
  if (colour <= 0) return 0;
  return static_cast<uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

// Resolution is copied only when both axes were read as positive; otherwise params keep their own
// values.
void SetSizeAndResolution(const PsdInfo& info, ImageParams& params) {
  formats::SetSize(params, static_cast<int>(info.width), static_cast<int>(info.height));
  if (info.dpiX > 0 && info.dpiY > 0) {
    params.DpiX = info.dpiX;
    params.DpiY = info.dpiY;
  }
}

class PsdReader : public FormatReader {
 public:
  // Reports one frame when the header parses and none otherwise; Read accepts only frame index 0.
  int FrameCount(ByteView file) const override {
    PsdInfo info;
    return ParseHeader(file, info) ? 1 : 0;
  }

  // Composes the layers when the composite is only a placeholder and the mode is grey, RGB or
  // CMYK. If that fails, or in any other case, it decodes the stored composite channel by channel
  // into 8-bit planes. It then converts them to 24-bit BGR or 1-bit grey.
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    PsdInfo info;
    if (params.FrameIndex != 0 || !ParseHeader(file, info)) return false;
    if (!FrameFits(info.width, info.height, maxPixels)) return false;
    const int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    // Without a real composite the layers are drawn; the placeholder is
    // read only when they cannot be.
    if (info.placeholderComposite &&
        (info.mode == PsdMode::Rgb || info.mode == PsdMode::Gray || info.mode == PsdMode::Cmyk)) {
      std::vector<uint16_t> rgba;
      const PsdLayerFormat format{info.big, info.depth, info.colourChannels};
      if (ComposePsdLayers({file.data + info.layerInfo, info.layerInfoSize}, format, info.width,
                           info.height, rgba)) {
        if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
          return false;
        std::unique_ptr<Bitmap> alpha = formats::MakeAlphaPlane(bitmap);
        if (!alpha) return false;
        const auto to8 = [](uint16_t v) {
          // Rounds 0..65535 to 0..255; 32768 gives 8388607 / 65535 = 128.
          return static_cast<uint8_t>((v * 255u + 32767) / 65535);
        };
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const uint16_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            formats::PutBgr(bitmap, x, y, to8(p[2]), to8(p[1]), to8(p[0]));
            alpha->Row(y)[x] = to8(p[3]);
          }
        }
        formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
        SetSizeAndResolution(info, params);
        return true;
      }
    }
    // Only the colour channels are decoded, plus the next one when there is merged alpha.
    const int planes = info.colourChannels + (info.mergedAlpha ? 1 : 0);
    // Bytes in one stored row: width 10 takes 2 bytes at depth 1 and 20 bytes at depth 16.
    const size_t rowBytes = (static_cast<size_t>(info.width) * info.depth + 7) / 8;
    // Rows are stored channel after channel, so row y of channel c is entry c * height + y.
    const size_t rows = static_cast<size_t>(info.height) * planes;

    formats::ByteReader in(file);
    uint16_t compression;
    if (!in.Seek(info.imageData) || !in.U16BE(compression)) return false;
    std::vector<const uint8_t*> rowData(rows);
    std::vector<size_t> rowSize(rows, rowBytes);
    if (compression == 0) {
      if (rowBytes * rows > in.Remaining()) return false;
      // Uncompressed rows lie back to back with no padding between them.
      for (size_t r = 0; r < rows; ++r) rowData[r] = in.Current() + r * rowBytes;
    } else if (compression == 1) {
      // The count table covers every channel; only the first ones are used.
      const size_t entry = info.big ? 4 : 2;
      const uint64_t allRows = static_cast<uint64_t>(info.height) * info.channels;
      if (allRows * entry > in.Remaining()) return false;
      const uint8_t* table = in.Current();
      // This cannot fail after the size check. The compressed rows start after the whole table,
      // including the rows of unused channels.
      in.Skip(allRows * entry);
      uint64_t offset = 0;
      // PackBits spends at least 2 bytes for each 128 output bytes, so a smaller count cannot fill
      // the row. For example, rowBytes 300 needs at least 6.
      const uint64_t minPerRow = (rowBytes + 127) / 128 * 2;
      for (size_t r = 0; r < rows; ++r) {
        const uint64_t size =
            entry == 4 ? formats::GetU32BE(table + 4 * r) : formats::GetU16BE(table + 2 * r);
        // Rows are consecutive, so each row starts at the sum of the sizes before it.
        if (size < minPerRow || offset + size > in.Remaining()) return false;
        rowData[r] = in.Current() + offset;
        rowSize[r] = static_cast<size_t>(size);
        offset += size;
      }
    } else {
      return false;
    }

    // Each used channel as 8-bit samples (or bits for bitmap mode); Lab
    // keeps its 16 bits, its a and b being too coarse at 8.
    const bool wideLab = info.mode == PsdMode::Lab && info.depth == 16;
    // 16-bit samples (outside Lab) and 32-bit samples are reduced to one byte a pixel, so their
    // plane rows are width long. Other depths keep the stored row length.
    const size_t planeRow =
        (info.depth == 16 && !wideLab) || info.depth == 32 ? info.width : rowBytes;
    std::vector<uint8_t> row(rowBytes);
    std::vector<std::vector<uint8_t>> channel(planes, std::vector<uint8_t>(planeRow * info.height));
    for (int c = 0; c < planes; ++c) {
      for (uint32_t y = 0; y < info.height; ++y) {
        const size_t r = static_cast<size_t>(c) * info.height + y;
        const uint8_t* src = rowData[r];
        if (compression == 1) {
          if (!UnpackPsdRow(rowData[r], rowSize[r], row.data(), rowBytes)) return false;
          src = row.data();
        }
        uint8_t* dst = channel[c].data() + y * planeRow;
        if (info.depth == 16 && !wideLab) {
          // Samples are big-endian, so the first byte is the high one.
          for (uint32_t x = 0; x < info.width; ++x) dst[x] = src[2 * x];  // high byte
        } else if (info.depth == 32) {
          // Linear light; transparency is a plain fraction.
          for (uint32_t x = 0; x < info.width; ++x) {
            const uint32_t bits = formats::GetU32BE(src + 4 * x);
            float value;
            // The big-endian bits are reinterpreted as a float. NaN and negative values fail
            // `value > 0` and become 0.
            std::memcpy(&value, &bits, sizeof value);
            const double v = value > 0 ? std::min<double>(value, 1.0) : 0.0;
            // Colour channels get the sRGB curve, while the alpha channel is scaled linearly.
            dst[x] = c < info.colourChannels ? EncodeSrgb(v)
                                             : static_cast<uint8_t>(std::lround(v * 255));
          }
        } else {
          std::copy(src, src + rowBytes, dst);
        }
      }
    }

    if (info.mode == PsdMode::Bitmap) {
      if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf1g, maxPixels))
        return false;
      for (int y = 0; y < height; ++y) {
        uint8_t* dst = bitmap.Row(y);
        // The row is cleared first because it may be longer than rowBytes.
        std::fill(dst, dst + bitmap.RowLength(), 0);
        // Photoshop stores 1 for black.
        for (size_t i = 0; i < rowBytes; ++i)
          dst[i] = static_cast<uint8_t>(~channel[0][y * planeRow + i]);
        // Clears the padding bits that the inversion set in the last byte. Width 10 gives 0xFF00
        // >> 2 = 0x3FC0, whose low byte 0xC0 keeps the top two bits.
        if (width % 8) dst[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
      }
    } else {
      if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
        return false;
      // A plane is made only for merged alpha; otherwise alpha stays null and the unmatte step is
      // skipped.
      std::unique_ptr<Bitmap> alpha = info.mergedAlpha ? formats::MakeAlphaPlane(bitmap) : nullptr;
      for (int y = 0; y < height; ++y) {
        const size_t base = static_cast<size_t>(y) * planeRow;
        for (int x = 0; x < width; ++x) {
          const size_t i = base + x;
          uint8_t r, g, b;
          switch (info.mode) {
            case PsdMode::Indexed: {
              const uint8_t v = channel[0][i];
              r = info.palette[v];
              // The green and blue entries sit 256 and 512 bytes after red.
              g = info.palette[256 + v];
              b = info.palette[512 + v];
              break;
            }
            case PsdMode::Rgb:
              r = channel[0][i];
              g = channel[1][i];
              b = channel[2][i];
              break;
            case PsdMode::Lab: {
              // a and b have their zero at the middle code, 128 or 32768.
              const auto sample = [&](int c) {
                // Dividing a 16-bit sample by 256 puts it on the 8-bit scale, so the same offset
                // of 128 centres a and b.
                return wideLab ? formats::GetU16BE(&channel[c][base + 2 * x]) / 256.0
                               : static_cast<double>(channel[c][i]);
              };
              // Maps L to 0..1: the wide form's raw 0..65535 and the narrow form's 0..255 both end
              // at 1.
              const double l = wideLab ? sample(0) * 256 / 65535 : sample(0) / 255;
              LabToSrgb(l, sample(1) - 128, sample(2) - 128, r, g, b);
              break;
            }
            case PsdMode::Cmyk: {
              // Stored inverted: 255 is no ink.
              const unsigned k = channel[3][i];
              // Since 255 means no ink, each colour is its value scaled by K. C 255 with K 128
              // gives (32640 + 127) / 255 = 128.
              r = static_cast<uint8_t>((channel[0][i] * k + 127) / 255);
              g = static_cast<uint8_t>((channel[1][i] * k + 127) / 255);
              b = static_cast<uint8_t>((channel[2][i] * k + 127) / 255);
              break;
            }
            default:
              r = g = b = channel[0][i];
          }
          if (alpha) {
            // For wide Lab the alpha plane still holds two bytes a pixel, so its high byte is at 2
            // * x.
            const uint8_t a = wideLab ? channel[info.colourChannels][base + 2 * x]
                                      : channel[info.colourChannels][i];
            alpha->Row(y)[x] = a;
            if (info.matted) {
              r = Unmatte(r, a);
              g = Unmatte(g, a);
              b = Unmatte(b, a);
            }
          }
          // PutBgr takes blue first.
          formats::PutBgr(bitmap, x, y, b, g, r);
        }
      }
      formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    }
    SetSizeAndResolution(info, params);
    return true;
  }
};

}  // namespace

// Factory that returns the PSD and PSB reader as a FormatReader.
std::unique_ptr<FormatReader> MakePsdReader() { return std::make_unique<PsdReader>(); }

}  // namespace pictavo
