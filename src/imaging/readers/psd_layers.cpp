// Layers of a PSD drawn into one picture: records first, bottom layer
// first, then every layer's channels in record order. Blending follows the
// separable blend modes as the W3C compositing rules write them; the modes
// not among them (hue, colour, dissolve and the like) are drawn as normal.

#include "imaging/readers/psd_layers.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

constexpr uint32_t Key(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

enum class BlendMode {
  Normal,
  PassThrough,  // of groups: their layers blend with what lies below the group
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  Difference,
  Exclusion,
  SoftLight,
  HardLight,
  ColourDodge,
  ColourBurn,
  LinearDodge
};

BlendMode ModeOf(uint32_t key) {
  switch (key) {
    case Key("pass"):
      return BlendMode::PassThrough;
    case Key("mul "):
      return BlendMode::Multiply;
    case Key("scrn"):
      return BlendMode::Screen;
    case Key("over"):
      return BlendMode::Overlay;
    case Key("dark"):
      return BlendMode::Darken;
    case Key("lite"):
      return BlendMode::Lighten;
    case Key("diff"):
      return BlendMode::Difference;
    case Key("smud"):
      return BlendMode::Exclusion;
    case Key("sLit"):
      return BlendMode::SoftLight;
    case Key("hLit"):
      return BlendMode::HardLight;
    case Key("div "):
      return BlendMode::ColourDodge;
    case Key("idiv"):
      return BlendMode::ColourBurn;
    case Key("lddg"):
      return BlendMode::LinearDodge;
    default:
      return BlendMode::Normal;
  }
}

double Multiply(double b, double s) { return b * s; }
double Screen(double b, double s) { return b + s - b * s; }
double HardLight(double b, double s) {
  return s <= 0.5 ? Multiply(b, 2 * s) : Screen(b, 2 * s - 1);
}

// The blended colour of backdrop b under source s, both 0..1.
double Blend(BlendMode mode, double b, double s) {
  switch (mode) {
    case BlendMode::Normal:
    case BlendMode::PassThrough:
      return s;
    case BlendMode::Multiply:
      return Multiply(b, s);
    case BlendMode::Screen:
      return Screen(b, s);
    case BlendMode::Overlay:
      return HardLight(s, b);
    case BlendMode::Darken:
      return std::min(b, s);
    case BlendMode::Lighten:
      return std::max(b, s);
    case BlendMode::Difference:
      return std::abs(b - s);
    case BlendMode::Exclusion:
      return b + s - 2 * b * s;
    case BlendMode::HardLight:
      return HardLight(b, s);
    case BlendMode::SoftLight: {
      if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
      const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case BlendMode::ColourDodge:
      if (b == 0) return 0;
      return s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    case BlendMode::ColourBurn:
      if (b >= 1) return 1;
      return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case BlendMode::LinearDodge:
      return std::min(1.0, b + s);
  }
  return s;
}

constexpr double kUnit = 1.0 / 65535;

uint16_t To16(double value) {
  return static_cast<uint16_t>(std::clamp(value, 0.0, 1.0) * 65535 + 0.5);
}

// Paints a colour of 0..1 (`channels` of it) with its alpha over the
// straight 16-bit pixel d, whose alpha follows its colour.
void Paint(uint16_t* d, const double* source, int channels, double alpha, BlendMode mode) {
  const double under = d[channels] * kUnit;
  const double out = alpha + under * (1 - alpha);
  for (int c = 0; c < channels; ++c) {
    const double backdrop = d[c] * kUnit;
    // Where nothing lies below, the source's own colour shows.
    const double mixed = mode == BlendMode::Normal
                             ? source[c]
                             : (1 - under) * source[c] + under * Blend(mode, backdrop, source[c]);
    d[c] = To16((alpha * mixed + under * (1 - alpha) * backdrop) / out);
  }
  d[channels] = To16(out);
}

struct LayerChannel {
  int16_t id = 0;  // 0.. colour, -1 transparency, -2 and below masks
  uint64_t length = 0;
};

// What a layer's section divider says it is.
enum class Divider { None, GroupStart, GroupEnd };

struct LayerRect {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  bool Empty() const { return bottom <= top || right <= left; }
  uint32_t Width() const { return static_cast<uint32_t>(right - left); }
  uint32_t Height() const { return static_cast<uint32_t>(bottom - top); }
  bool Contains(int64_t x, int64_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

// A layer mask: its samples inside its own rectangle, `background`
// everywhere else.
struct LayerMask {
  bool used = false;
  LayerRect rect;
  uint8_t background = 0;
};

struct Layer : LayerRect {
  std::vector<LayerChannel> channels;
  BlendMode mode = BlendMode::Normal;
  uint8_t opacity = 255;
  uint8_t fill = 255;  // fill opacity, under the layer's effects
  bool hidden = false;
  bool clipped = false;  // shown only where the layer below it (its base) is
  Divider divider = Divider::None;
  // The user mask (channel -2) and, when a vector mask is there too, the
  // user mask proper (channel -3).
  LayerMask masks[2];
  // A solid colour fill layer: one RGB colour over the whole canvas, shaped
  // by its masks.
  bool solid = false;
  double solidColour[3] = {0, 0, 0};
};

constexpr uint8_t kHiddenFlag = 0x02;
// Layers past this size are damage, not pictures (the format's own limit).
constexpr int32_t kMaxSide = 300000;
constexpr uint32_t kSignature = Key("8BIM"), kWideSignature = Key("8B64");

// Blocks whose length is 8 bytes in a PSB.
constexpr uint32_t kWideLengthKeys[] = {
    Key("LMsk"), Key("Lr16"), Key("Lr32"), Key("Layr"), Key("Mt16"), Key("Mt32"), Key("Mtrn"),
    Key("Alph"), Key("FMsk"), Key("lnk2"), Key("FEid"), Key("FXid"), Key("PxSD")};

bool WideLengthKey(uint32_t key) {
  return std::find(std::begin(kWideLengthKeys), std::end(kWideLengthKeys), key) !=
         std::end(kWideLengthKeys);
}

bool Length(formats::ByteReader& in, bool wide, uint64_t& length) {
  if (wide) return in.U64BE(length);
  uint32_t l = 0;
  if (!in.U32BE(l)) return false;
  length = l;
  return true;
}

// Walks tagged blocks to the end of `in`, calling found(key, data) for each;
// false when one does not fit.
template <typename Found>
bool WalkBlocks(formats::ByteReader& in, bool big, Found found) {
  while (in.Remaining() >= 12) {
    uint32_t signature = 0, key = 0;
    if (!in.U32BE(signature) || !in.U32BE(key)) return false;
    if (signature != kSignature && signature != kWideSignature) return true;
    uint64_t length = 0;
    if (!Length(in, big && WideLengthKey(key), length) || length > in.Remaining()) return false;
    if (!found(key, ByteView{in.Current(), static_cast<size_t>(length)})) return true;
    in.Skip(length);
    // Writers pad blocks to an even or a four-byte size.
    for (int pad = 0; pad < 3 && in.Remaining() >= 4; ++pad) {
      const uint32_t next = formats::GetU32BE(in.Current());
      if (next == kSignature || next == kWideSignature) break;
      in.Skip(1);
    }
  }
  return true;
}

bool ReadLayerRect(formats::ByteReader& in, LayerRect& rect) {
  uint32_t v[4];
  for (uint32_t& x : v)
    if (!in.U32BE(x)) return false;
  rect.top = static_cast<int32_t>(v[0]);
  rect.left = static_cast<int32_t>(v[1]);
  rect.bottom = static_cast<int32_t>(v[2]);
  rect.right = static_cast<int32_t>(v[3]);
  for (int32_t side : {rect.top, rect.left, rect.bottom, rect.right})
    if (side < -kMaxSide || side > kMaxSide) return false;
  return true;
}

constexpr uint8_t kMaskDisabled = 0x02, kMaskHasParameters = 0x10;

// The mask record: rectangle, background and flags, then optional
// parameters, then the user mask proper when a vector mask is there too.
void ReadMasks(ByteView data, Layer& layer) {
  formats::ByteReader in(data);
  uint8_t flags = 0;
  if (data.size < 18 || !ReadLayerRect(in, layer.masks[0].rect) ||
      !in.U8(layer.masks[0].background) || !in.U8(flags))
    return;
  layer.masks[0].used = !(flags & kMaskDisabled);
  if (flags & kMaskHasParameters) {
    uint8_t which = 0;
    if (!in.U8(which)) return;
    // User and vector mask density (a byte each) and feather (a double each).
    const size_t sizes[4] = {1, 8, 1, 8};
    for (int bit = 0; bit < 4; ++bit)
      if ((which >> bit) & 1 && !in.Skip(sizes[bit])) return;
  }
  uint8_t realFlags = 0;
  if (data.size - in.Position() >= 18 && in.U8(realFlags) && in.U8(layer.masks[1].background) &&
      ReadLayerRect(in, layer.masks[1].rect))
    layer.masks[1].used = !(realFlags & kMaskDisabled);
}

// The descriptors Photoshop keeps settings in: a class, then keyed items
// of typed values. Enough of it to find a fill colour; other values are
// stepped over, and a type not known here ends the search.
class Descriptor {
 public:
  explicit Descriptor(ByteView data) : m_in(data) {}

  // The RGB colour (0..255 each) under key 'Clr ' of the descriptor.
  bool RgbColour(double (&rgb)[3]) {
    uint32_t classId = 0;
    return Object(0, classId,
                  [&](uint32_t key, uint32_t type) {
                    if (key != Key("Clr ") || type != Key("Objc")) return Value(type, 1);
                    return Colour(rgb);
                  }) &&
           m_found;
  }

 private:
  static constexpr int kMaxDepth = 8;

  bool Id(uint32_t& id) {
    uint32_t length = 0;
    if (!m_in.U32BE(length)) return false;
    if (length == 0) return m_in.U32BE(id);
    id = length == 4 && m_in.Remaining() >= 4 ? formats::GetU32BE(m_in.Current()) : 0;
    return m_in.Skip(length);
  }
  bool Text() {
    uint32_t characters = 0;
    return m_in.U32BE(characters) && m_in.Skip(uint64_t{characters} * 2);
  }
  // A class name and id, then items, each handed to item(key, type) which
  // reads its value.
  template <typename Item>
  bool Object(int depth, uint32_t& classId, Item item) {
    uint32_t count = 0;
    if (depth > kMaxDepth || !Text() || !Id(classId) || !m_in.U32BE(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t key = 0, type = 0;
      if (!Id(key) || !m_in.U32BE(type) || !item(key, type)) return false;
    }
    return true;
  }
  bool Value(uint32_t type, int depth) {
    uint32_t id = 0, count = 0;
    switch (type) {
      case Key("Objc"):
      case Key("GlbO"):
        return Object(depth + 1, id,
                      [&](uint32_t, uint32_t inner) { return Value(inner, depth + 1); });
      case Key("VlLs"):
        if (depth > kMaxDepth || !m_in.U32BE(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t inner = 0;
          if (!m_in.U32BE(inner) || !Value(inner, depth + 1)) return false;
        }
        return true;
      case Key("doub"):
      case Key("comp"):
        return m_in.Skip(8);
      case Key("UntF"):
        return m_in.Skip(12);
      case Key("long"):
        return m_in.Skip(4);
      case Key("bool"):
        return m_in.Skip(1);
      case Key("enum"):
        return Id(id) && Id(id);
      case Key("TEXT"):
        return Text();
      case Key("type"):
      case Key("GlbC"):
        return Text() && Id(id);
      case Key("alis"):
      case Key("tdta"):
        return m_in.U32BE(count) && m_in.Skip(count);
      case Key("UnFl"):
        return m_in.Skip(4) && m_in.U32BE(count) && m_in.Skip(uint64_t{count} * 8);
      default:
        return false;
    }
  }
  bool Double(double& value) {
    uint64_t bits = 0;
    if (!m_in.U64BE(bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // An RGB colour object: red, green and blue as doubles.
  bool Colour(double (&rgb)[3]) {
    uint32_t classId = 0;
    bool seen[3] = {false, false, false};
    const uint32_t keys[3] = {Key("Rd  "), Key("Grn "), Key("Bl  ")};
    const bool read = Object(1, classId, [&](uint32_t key, uint32_t type) {
      for (int c = 0; c < 3; ++c) {
        if (key == keys[c] && type == Key("doub")) return seen[c] = Double(rgb[c]);
      }
      return Value(type, 2);
    });
    m_found = read && classId == Key("RGBC") && seen[0] && seen[1] && seen[2];
    for (double& v : rgb) m_found = m_found && std::isfinite(v);
    return read;
  }

  formats::ByteReader m_in;
  bool m_found = false;
};

// After the record's fixed part: the mask record, the blending ranges and
// the name, then tagged blocks with the section divider and fill opacity.
void ReadExtra(ByteView extra, bool big, Layer& layer) {
  formats::ByteReader in(extra);
  uint32_t length = 0;
  if (!in.U32BE(length) || length > in.Remaining()) return;
  ReadMasks({in.Current(), length}, layer);
  uint8_t nameLength = 0;
  // The name with its length byte is padded to four bytes.
  if (!in.Skip(length) || !in.U32BE(length) || !in.Skip(length) || !in.U8(nameLength) ||
      !in.Skip((nameLength + 4u) / 4 * 4 - 1))
    return;
  WalkBlocks(in, big, [&](uint32_t key, ByteView data) {
    if (key == Key("lsct") && data.size >= 4) {
      const uint32_t type = formats::GetU32BE(data.data);
      if (type == 1 || type == 2) layer.divider = Divider::GroupStart;
      if (type == 3) layer.divider = Divider::GroupEnd;
    } else if (key == Key("iOpa") && data.size >= 1) {
      layer.fill = data.data[0];
    } else if (key == Key("SoCo") && data.size >= 4) {
      // A version, then the descriptor.
      Descriptor descriptor({data.data + 4, data.size - 4});
      double rgb[3];
      if (descriptor.RgbColour(rgb)) {
        layer.solid = true;
        for (int c = 0; c < 3; ++c) layer.solidColour[c] = std::clamp(rgb[c] / 255, 0.0, 1.0);
      }
    }
    return true;
  });
}

bool ReadRecord(formats::ByteReader& in, bool big, Layer& layer) {
  if (!ReadLayerRect(in, layer)) return false;
  uint16_t count = 0;
  if (!in.U16BE(count) || count > 56) return false;
  layer.channels.resize(count);
  for (LayerChannel& channel : layer.channels) {
    uint16_t id = 0;
    if (!in.U16BE(id) || !Length(in, big, channel.length)) return false;
    channel.id = static_cast<int16_t>(id);
  }
  uint32_t signature = 0, blend = 0, extra = 0;
  uint8_t clipping = 0, flags = 0, filler = 0;
  if (!in.U32BE(signature) || signature != kSignature || !in.U32BE(blend) ||
      !in.U8(layer.opacity) || !in.U8(clipping) || !in.U8(flags) || !in.U8(filler) ||
      !in.U32BE(extra) || extra > in.Remaining())
    return false;
  layer.mode = ModeOf(blend);
  layer.hidden = flags & kHiddenFlag;
  layer.clipped = clipping != 0;
  ReadExtra({in.Current(), extra}, big, layer);
  in.Skip(extra);
  return true;
}

// Undoes the row differences of ZIP with prediction, per sample.
void Unpredict(uint8_t* row, uint32_t width, int depth) {
  if (depth == 8) {
    for (uint32_t x = 1; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
    return;
  }
  for (uint32_t x = 1; x < width; ++x) {
    const uint16_t v =
        static_cast<uint16_t>(formats::GetU16BE(row + 2 * x) + formats::GetU16BE(row + 2 * x - 2));
    row[2 * x] = static_cast<uint8_t>(v >> 8);
    row[2 * x + 1] = static_cast<uint8_t>(v);
  }
}

// One channel's samples as 0..65535: raw, PackBits or ZIP with or without
// prediction.
bool ReadChannel(const uint8_t* data, uint64_t length, uint32_t width, uint32_t height,
                 const PsdLayerFormat& format, std::vector<uint8_t>& bytes,
                 std::vector<uint16_t>& samples) {
  if (length < 2) return false;
  const uint16_t compression = formats::GetU16BE(data);
  const uint8_t* body = data + 2;
  const uint64_t size = length - 2;
  const int sampleBytes = format.depth / 8;
  const uint64_t rowBytes = uint64_t{width} * sampleBytes;
  const uint64_t total = rowBytes * height;
  // Enough data for the rows must be there before anything is made.
  const uint64_t countBytes = format.big ? 4 : 2;
  const uint64_t leastPackedRow = countBytes + (rowBytes + 127) / 128 * 2;
  if (compression == 0 && size < total) return false;
  if (compression == 1 && size < leastPackedRow * height) return false;
  // Deflate packs at most about a thousand to one.
  if ((compression == 2 || compression == 3) && (size == 0 || total / 1032 > size)) return false;
  if (compression > 3) return false;
  bytes.assign(static_cast<size_t>(total), 0);
  if (compression == 0) {
    std::memcpy(bytes.data(), body, bytes.size());
  } else if (compression == 1) {
    uint64_t at = countBytes * height;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* count = body + countBytes * y;
      const uint64_t rowSize = format.big ? formats::GetU32BE(count) : formats::GetU16BE(count);
      if (rowSize > size - at) return false;
      if (!UnpackPsdRow(body + at, static_cast<size_t>(rowSize),
                        bytes.data() + static_cast<size_t>(y * rowBytes),
                        static_cast<size_t>(rowBytes)))
        return false;
      at += rowSize;
    }
  } else {
    uLongf produced = static_cast<uLongf>(bytes.size());
    if (size > ULONG_MAX ||
        uncompress(bytes.data(), &produced, body, static_cast<uLong>(size)) != Z_OK ||
        produced != bytes.size())
      return false;
    if (compression == 3) {
      for (uint32_t y = 0; y < height; ++y)
        Unpredict(bytes.data() + static_cast<size_t>(y * rowBytes), width, format.depth);
    }
  }
  samples.resize(static_cast<size_t>(uint64_t{width} * height));
  if (format.depth == 8) {
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(bytes[i] * 257);
  } else {
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = formats::GetU16BE(&bytes[2 * i]);
  }
  return true;
}

// The layer info: in place, or for 16-bit files in their own block after
// the global mask. Starts at the layer count.
bool FindLayerInfo(ByteView section, const PsdLayerFormat& format, ByteView& info) {
  formats::ByteReader in(section);
  uint64_t length = 0;
  if (!Length(in, format.big, length) || length > in.Remaining()) return false;
  if (length >= 2 && formats::GetU16BE(in.Current()) != 0) {
    info = {in.Current(), static_cast<size_t>(length)};
    return true;
  }
  uint32_t maskLength = 0;
  if (!in.Skip(length) || !in.U32BE(maskLength) || !in.Skip(maskLength)) return false;
  bool found = false;
  WalkBlocks(in, format.big, [&](uint32_t key, ByteView data) {
    if ((key == Key("Lr16") && format.depth == 16) || (key == Key("Lr32") && format.depth == 32) ||
        key == Key("Layr")) {
      info = data;
      found = true;
      return false;
    }
    return true;
  });
  return found;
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

int PsdLayerCount(ByteView layerSection, const PsdLayerFormat& format) {
  ByteView info;
  if (!FindLayerInfo(layerSection, format, info) || info.size < 2) return 0;
  return static_cast<int16_t>(formats::GetU16BE(info.data));
}

bool ComposePsdLayers(ByteView layerSection, const PsdLayerFormat& format, uint32_t width,
                      uint32_t height, std::vector<uint16_t>& rgba) {
  if ((format.depth != 8 && format.depth != 16) ||
      (format.colourChannels != 1 && format.colourChannels != 3 && format.colourChannels != 4))
    return false;
  ByteView info;
  if (!FindLayerInfo(layerSection, format, info)) return false;
  formats::ByteReader in(info);
  uint16_t rawCount = 0;
  if (!in.U16BE(rawCount)) return false;
  const int count = std::abs(static_cast<int16_t>(rawCount));
  if (count == 0) return false;
  std::vector<Layer> layers(static_cast<size_t>(count));
  for (Layer& layer : layers)
    if (!ReadRecord(in, format.big, layer)) return false;

  // A layer inside a hidden group is hidden. Groups close (their start
  // record, with the group's own settings) above their layers, so the walk
  // goes from the top; it pairs each group's end marker with its start.
  std::vector<bool> groupHidden{false};
  std::vector<int> startOf(layers.size(), -1), open;
  for (int i = count - 1; i >= 0; --i) {
    Layer& layer = layers[static_cast<size_t>(i)];
    if (layer.divider == Divider::GroupEnd) {
      if (groupHidden.size() > 1) groupHidden.pop_back();
      if (!open.empty()) {
        startOf[static_cast<size_t>(i)] = open.back();
        open.pop_back();
      }
      continue;
    }
    layer.hidden = layer.hidden || groupHidden.back();
    if (layer.divider == Divider::GroupStart) {
      groupHidden.push_back(layer.hidden);
      open.push_back(i);
    }
  }

  // A layer or mask may reach past the canvas, but not by more than its own size.
  const uint64_t canvas = uint64_t{width} * height;
  const auto oversized = [canvas](const LayerRect& r) {
    return !r.Empty() && uint64_t{r.Width()} * r.Height() > 4 * canvas + (1u << 20);
  };
  for (const Layer& layer : layers) {
    if (oversized(layer) || oversized(layer.masks[0].rect) || oversized(layer.masks[1].rect))
      return false;
  }
  // Grey is drawn as RGB; CMYK, kept inverted as stored, blends as RGB
  // does and is made RGB at the end.
  const int colourChannels = format.colourChannels;
  const int inks = colourChannels == 1 ? 3 : colourChannels;
  const size_t stride = static_cast<size_t>(inks) + 1;
  std::vector<uint16_t> drawing(static_cast<size_t>(canvas) * stride, 0);
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint16_t>> planes(5), maskPlanes(2);
  // The base of the clipped layers above it: its shape with its opacity,
  // which its clipped layers take on.
  struct ClipBase {
    bool exists = false, shown = false;
    LayerRect rect;
    std::vector<uint16_t> shape;
    double At(int64_t x, int64_t y) const {
      if (!rect.Contains(x, y)) return 0;
      return shape[static_cast<size_t>(y - rect.top) * rect.Width() +
                   static_cast<size_t>(x - rect.left)] /
             65535.0;
    }
  } base;
  // Groups drawn on a canvas of their own: those of another blend mode than
  // pass-through start from nothing; pass-through ones with an opacity
  // start from what lies below. Deeper ones are drawn as pass-through.
  struct GroupCanvas {
    size_t start;
    std::vector<uint16_t> pixels;
  };
  constexpr size_t kMaxGroupCanvases = 8;
  std::vector<GroupCanvas> groups;
  const auto target = [&]() -> std::vector<uint16_t>& {
    return groups.empty() ? drawing : groups.back().pixels;
  };
  for (size_t index = 0; index < layers.size(); ++index) {
    const Layer& layer = layers[index];
    // Fill layers of one colour cover the canvas; RGB files only.
    const bool solid = layer.solid && colourChannels == 3;
    const LayerRect area =
        solid ? LayerRect{0, 0, static_cast<int32_t>(height), static_cast<int32_t>(width)}
              : static_cast<const LayerRect&>(layer);
    bool used[5] = {false, false, false, false, false}, masked[2] = {false, false};
    for (const LayerChannel& channel : layer.channels) {
      if (channel.length > in.Remaining()) return false;
      const uint8_t* data = in.Current();
      in.Skip(channel.length);
      if (area.Empty() || layer.hidden) continue;
      if (channel.id == -2 || channel.id == -3) {
        const int m = -2 - channel.id;
        const LayerMask& mask = layer.masks[m];
        if (!mask.used || mask.rect.Empty()) continue;
        if (!ReadChannel(data, channel.length, mask.rect.Width(), mask.rect.Height(), format, bytes,
                         maskPlanes[m]))
          return false;
        masked[m] = true;
        continue;
      }
      const int slot = channel.id == -1 ? 4 : channel.id;
      if (solid || slot < 0 || slot > 4 || (slot < 4 && slot >= colourChannels)) continue;
      if (!ReadChannel(data, channel.length, layer.Width(), layer.Height(), format, bytes,
                       planes[slot]))
        return false;
      used[slot] = true;
    }
    if (layer.divider == Divider::GroupEnd && startOf[index] >= 0) {
      const Layer& group = layers[static_cast<size_t>(startOf[index])];
      const bool isolated = group.mode != BlendMode::PassThrough;
      if (!group.hidden && groups.size() < kMaxGroupCanvases && (isolated || group.opacity < 255)) {
        std::vector<uint16_t> pixels =
            isolated ? std::vector<uint16_t>(drawing.size(), 0) : target();
        groups.push_back({static_cast<size_t>(startOf[index]), std::move(pixels)});
      }
    }
    if (layer.divider == Divider::GroupStart && !groups.empty() && groups.back().start == index) {
      const std::vector<uint16_t> pixels = std::move(groups.back().pixels);
      groups.pop_back();
      std::vector<uint16_t>& below = target();
      const double opacity = layer.opacity / 255.0;
      for (size_t i = 0; i < pixels.size(); i += stride) {
        const uint16_t* g = &pixels[i];
        uint16_t* d = &below[i];
        if (layer.mode != BlendMode::PassThrough) {
          double colour[4];
          for (int c = 0; c < inks; ++c) colour[c] = g[c] * kUnit;
          const double alpha = g[inks] * kUnit * opacity;
          if (alpha > 0) Paint(d, colour, inks, alpha, layer.mode);
          continue;
        }
        // The group's result faded towards what lay below, premultiplied.
        const double a0 = d[inks] * kUnit, a1 = g[inks] * kUnit;
        const double alpha = a0 + (a1 - a0) * opacity;
        for (int c = 0; c < inks; ++c) {
          const double p0 = d[c] * kUnit * a0, p1 = g[c] * kUnit * a1;
          const double colour = alpha > 0 ? (p0 + (p1 - p0) * opacity) / alpha : 0;
          d[c] = To16(colour);
        }
        d[inks] = To16(alpha);
      }
    }
    const bool shown =
        !area.Empty() && !layer.hidden && layer.opacity != 0 && layer.divider == Divider::None;
    const bool clipped = layer.clipped && base.exists;
    if (clipped && !base.shown) continue;
    if (!clipped) {
      base.exists = layer.divider == Divider::None;
      base.shown = shown;
      base.rect = area;
      if (shown) base.shape.assign(static_cast<size_t>(area.Width()) * area.Height(), 0);
    }
    if (!shown) continue;
    for (int c = 0; c < colourChannels && !solid; ++c)
      if (!used[c]) return false;
    // A mask without its samples is all background.
    const auto maskAt = [&](int m, int64_t x, int64_t y) {
      const LayerMask& mask = layer.masks[m];
      if (masked[m] && mask.rect.Contains(x, y)) {
        return maskPlanes[m][static_cast<size_t>(y - mask.rect.top) * mask.rect.Width() +
                             static_cast<size_t>(x - mask.rect.left)] /
               65535.0;
      }
      return mask.used ? mask.background / 255.0 : 1.0;
    };
    const double opacity = layer.opacity / 255.0, fill = layer.fill / 255.0;
    const bool anyMask = layer.masks[0].used || layer.masks[1].used;
    std::vector<uint16_t>& canvasPixels = target();
    for (uint32_t ly = 0; ly < area.Height(); ++ly) {
      const int64_t y = int64_t{area.top} + ly;
      if (y < 0 || y >= height) continue;
      for (uint32_t lx = 0; lx < area.Width(); ++lx) {
        const int64_t x = int64_t{area.left} + lx;
        if (x < 0 || x >= width) continue;
        const size_t s = static_cast<size_t>(ly) * area.Width() + lx;
        double shape = used[4] ? planes[4][s] * kUnit : 1.0;
        if (anyMask) shape *= maskAt(0, x, y) * maskAt(1, x, y);
        if (clipped)
          shape *= base.At(x, y);
        else
          base.shape[s] = To16(shape * opacity);
        const double alpha = shape * opacity * fill;
        if (alpha <= 0) continue;
        double source[4];
        for (int c = 0; c < inks; ++c) {
          source[c] = solid ? layer.solidColour[c] : planes[colourChannels == 1 ? 0 : c][s] * kUnit;
        }
        Paint(&canvasPixels[(static_cast<size_t>(y) * width + x) * stride], source, inks, alpha,
              layer.mode);
      }
    }
  }
  if (colourChannels != 4) {
    rgba = std::move(drawing);
    return true;
  }
  // Inverted ink: each colour is its ink's remainder times black's.
  rgba.resize(static_cast<size_t>(canvas) * 4);
  for (size_t i = 0; i < canvas; ++i) {
    const uint16_t* p = &drawing[i * stride];
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = To16(p[c] * kUnit * (p[3] * kUnit));
    rgba[4 * i + 3] = p[4];
  }
  return true;
}

}  // namespace pictavo
