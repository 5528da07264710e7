// Layers of a PSD drawn into one picture: records first, bottom layer
// first, then every layer's channels in record order.

#include "imaging/readers/psd_layers.h"

#include <algorithm>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

struct LayerChannel {
  int16_t id = 0;  // 0.. colour, -1 transparency, -2 and below masks
  uint32_t length = 0;
};

struct Layer {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<LayerChannel> channels;
  uint8_t opacity = 255;
  bool hidden = false;
  bool Empty() const { return bottom <= top || right <= left; }
  uint32_t Width() const { return static_cast<uint32_t>(right - left); }
  uint32_t Height() const { return static_cast<uint32_t>(bottom - top); }
};

constexpr uint8_t kHiddenFlag = 0x02;
// Layers past this size are damage, not pictures (the format's own limit).
constexpr int32_t kMaxSide = 300000;

bool ReadRecord(formats::ByteReader& in, Layer& layer) {
  uint32_t v[4];
  for (uint32_t& x : v)
    if (!in.U32BE(x)) return false;
  layer.top = static_cast<int32_t>(v[0]);
  layer.left = static_cast<int32_t>(v[1]);
  layer.bottom = static_cast<int32_t>(v[2]);
  layer.right = static_cast<int32_t>(v[3]);
  for (int32_t side : {layer.top, layer.left, layer.bottom, layer.right})
    if (side < -kMaxSide || side > kMaxSide) return false;
  uint16_t count = 0;
  if (!in.U16BE(count) || count > 56) return false;
  layer.channels.resize(count);
  for (LayerChannel& channel : layer.channels) {
    uint16_t id = 0;
    if (!in.U16BE(id) || !in.U32BE(channel.length)) return false;
    channel.id = static_cast<int16_t>(id);
  }
  uint32_t signature = 0, blend = 0, extra = 0;
  uint8_t clipping = 0, flags = 0, filler = 0;
  if (!in.U32BE(signature) || signature != 0x3842494D || !in.U32BE(blend) ||
      !in.U8(layer.opacity) || !in.U8(clipping) || !in.U8(flags) || !in.U8(filler) ||
      !in.U32BE(extra) || !in.Skip(extra))
    return false;
  layer.hidden = flags & kHiddenFlag;
  return true;
}

// One channel's samples, raw or PackBits; other compressions are refused.
bool ReadChannel(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& samples) {
  if (length < 2) return false;
  const uint16_t compression = formats::GetU16BE(data);
  const uint8_t* body = data + 2;
  const size_t size = length - 2;
  const uint64_t pixels = uint64_t{width} * height;
  // Enough data for the rows must be there before anything is made.
  const uint64_t leastPackedRow = 2 + uint64_t{(width + 127) / 128} * 2;
  if (compression == 0 ? size < pixels : size < leastPackedRow * height) return false;
  samples.assign(static_cast<size_t>(pixels), 0);
  if (compression == 0) {
    std::copy(body, body + samples.size(), samples.begin());
    return true;
  }
  if (compression != 1 || size < size_t{2} * height) return false;
  size_t at = size_t{2} * height;
  for (uint32_t y = 0; y < height; ++y) {
    const size_t rowSize = formats::GetU16BE(body + 2 * y);
    if (rowSize > size - at) return false;
    if (!UnpackPsdRow(body + at, rowSize, samples.data() + static_cast<size_t>(y) * width, width))
      return false;
    at += rowSize;
  }
  return true;
}

}  // namespace

bool UnpackPsdRow(const uint8_t* in, size_t size, uint8_t* out, size_t rowBytes) {
  size_t i = 0, o = 0;
  while (o < rowBytes) {
    if (i >= size) return false;
    const int8_t n = static_cast<int8_t>(in[i++]);
    if (n >= 0) {
      const size_t count = static_cast<size_t>(n) + 1;
      if (count > size - i || count > rowBytes - o) return false;
      std::copy(in + i, in + i + count, out + o);
      i += count;
      o += count;
    } else if (n != -128) {
      const size_t count = static_cast<size_t>(1 - n);
      if (i >= size || count > rowBytes - o) return false;
      std::fill(out + o, out + o + count, in[i++]);
      o += count;
    }
  }
  return true;
}

bool ComposePsdLayers(ByteView layerInfo, uint32_t width, uint32_t height, int colourChannels,
                      std::vector<uint8_t>& rgba) {
  formats::ByteReader in(layerInfo);
  uint32_t infoLength = 0;
  uint16_t rawCount = 0;
  if (!in.U32BE(infoLength) || infoLength > in.Remaining() || !in.U16BE(rawCount)) return false;
  const int count = std::abs(static_cast<int16_t>(rawCount));
  if (count == 0) return false;
  std::vector<Layer> layers(static_cast<size_t>(count));
  for (Layer& layer : layers)
    if (!ReadRecord(in, layer)) return false;

  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  std::vector<uint8_t> samples;
  std::vector<std::vector<uint8_t>> planes(4);
  // A layer may reach past the canvas, but not by more than its own size.
  const uint64_t canvas = uint64_t{width} * height;
  for (const Layer& layer : layers) {
    if (!layer.Empty() && uint64_t{layer.Width()} * layer.Height() > 4 * canvas + (1u << 20))
      return false;
  }
  for (const Layer& layer : layers) {
    bool used[4] = {false, false, false, false};
    for (const LayerChannel& channel : layer.channels) {
      if (channel.length > in.Remaining()) return false;
      const uint8_t* data = in.Current();
      in.Skip(channel.length);
      const int slot = channel.id == -1 ? 3 : channel.id;
      if (layer.Empty() || slot < 0 || slot > 3 || (slot < 3 && slot >= colourChannels)) continue;
      if (!ReadChannel(data, channel.length, layer.Width(), layer.Height(), planes[slot]))
        return false;
      used[slot] = true;
    }
    if (layer.Empty() || layer.hidden || layer.opacity == 0) continue;
    for (int c = 0; c < colourChannels; ++c)
      if (!used[c]) return false;
    for (uint32_t ly = 0; ly < layer.Height(); ++ly) {
      const int64_t y = int64_t{layer.top} + ly;
      if (y < 0 || y >= height) continue;
      for (uint32_t lx = 0; lx < layer.Width(); ++lx) {
        const int64_t x = int64_t{layer.left} + lx;
        if (x < 0 || x >= width) continue;
        const size_t s = static_cast<size_t>(ly) * layer.Width() + lx;
        const int alpha = (used[3] ? planes[3][s] : 255) * layer.opacity / 255;
        if (alpha == 0) continue;
        uint8_t* d = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        const int under = d[3] * (255 - alpha) / 255;  // what shows through, of the layers below
        const int out = alpha + under;
        for (int c = 0; c < 3; ++c) {
          const int src = planes[colourChannels == 1 ? 0 : c][s];
          d[c] = static_cast<uint8_t>((src * alpha + d[c] * under + out / 2) / out);
        }
        d[3] = static_cast<uint8_t>(out);
      }
    }
  }
  return true;
}

}  // namespace pictavo
