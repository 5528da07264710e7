#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {
namespace {

// The bytes giflib reads, from memory or a window on a byte source that
// moves forward with the reading.
struct Input {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  ByteSource* source = nullptr;
  uint64_t windowStart = 0;
  std::vector<uint8_t> window;

  bool AtEnd() const {
    return source ? windowStart + position >= source->Size() : position >= size;
  }
  // Moves the window on when its bytes are used up.
  void Refill() {
    if (!source || position < size) return;
    windowStart += size;
    window = ReadRange(*source, windowStart, 64 * 1024);
    data = window.data();
    size = window.size();
    position = 0;
  }
};

int ReadInput(GifFileType* gif, GifByteType* out, int count) {
  auto* input = static_cast<Input*>(gif->UserData);
  int done = 0;
  while (done < count) {
    input->Refill();
    const size_t n = std::min(static_cast<size_t>(count - done), input->size - input->position);
    if (n == 0) break;
    std::memcpy(out + done, input->data + input->position, n);
    input->position += n;
    done += static_cast<int>(n);
  }
  return done;
}

// giflib reports errors through return codes; the handle is closed here.
class GifHandle {
 public:
  explicit GifHandle(ByteView file) {
    m_input.data = file.data;
    m_input.size = file.size;
    Open();
  }
  explicit GifHandle(ByteSource& source) {
    m_input.source = &source;
    Open();
  }
  ~GifHandle() {
    int error = 0;
    if (m_gif) DGifCloseFile(m_gif, &error);
  }
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;
  GifFileType* get() const { return m_gif; }
  const Input& Source() const { return m_input; }

  // giflib's words for what went wrong last.
  std::string LastError() const {
    const int code = m_gif ? m_gif->Error : m_openError;
    const char* text = code ? GifErrorString(code) : nullptr;
    return text ? text : "";
  }

 private:
  void Open() { m_gif = DGifOpen(&m_input, ReadInput, &m_openError); }

  Input m_input;
  GifFileType* m_gif = nullptr;
  int m_openError = 0;
};

bool SkipExtension(GifFileType* gif, GraphicsControlBlock* control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && control) {
    if (DGifExtensionToGCB(block[0], block + 1, control) == GIF_ERROR) {
      control->DisposalMode = DISPOSAL_UNSPECIFIED;
      control->TransparentColor = NO_TRANSPARENT_COLOR;
    }
  }
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

bool SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

bool IsBlackWhite(const ColorMapObject* map) {
  if (map->ColorCount != 2) return false;
  const GifColorType& black = map->Colors[0];
  const GifColorType& white = map->Colors[1];
  return black.Red == 0 && black.Green == 0 && black.Blue == 0 && white.Red == 255 &&
         white.Green == 255 && white.Blue == 255;
}

// A file with no palette at all shows its indexes as grey levels, as
// viewers do, rather than nothing.
const ColorMapObject& GreyRamp() {
  static const auto* const kRamp = [] {
    static GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<GifByteType>(i);
      colours[i] = {v, v, v};
    }
    static ColorMapObject map{256, 8, false, colours};
    return &map;
  }();
  return *kRamp;
}

struct Area {
  int left, top, right, bottom;  // clipped to the canvas
  bool Empty() const { return right <= left || bottom <= top; }
};

// The animation as a viewer shows it: colour (blue, green, red) and alpha
// for every canvas pixel. Transparent canvas pixels are kept white.
class Canvas {
 public:
  bool Create(int width, int height) {
    if (!m_pixels.Allocate(width, height, PixelFormat::pf24RGB)) return false;
    m_bitmap = &m_pixels;
    m_alpha.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
      std::memset(m_pixels.Row(y), 255, static_cast<size_t>(width) * 3);
    return true;
  }
  bool Made() const { return m_bitmap != nullptr; }
  int Width() const { return m_bitmap->Width(); }
  int Height() const { return m_bitmap->Height(); }
  const Bitmap& Pixels() const { return m_pixels; }

  Area Clip(const GifImageDesc& desc) const {
    return {std::clamp(desc.Left, 0, Width()), std::clamp(desc.Top, 0, Height()),
            static_cast<int>(std::clamp<int64_t>(int64_t{desc.Left} + desc.Width, 0, Width())),
            static_cast<int>(std::clamp<int64_t>(int64_t{desc.Top} + desc.Height, 0, Height()))};
  }
  void ClearArea(const Area& area) {
    for (int y = area.top; y < area.bottom; ++y) {
      std::memset(m_bitmap->Row(y) + 3 * area.left, 255,
                  3 * static_cast<size_t>(area.right - area.left));
      std::memset(&m_alpha[Index(area.left, y)], 0, static_cast<size_t>(area.right - area.left));
    }
  }
  void Save(const Area& area, std::vector<uint8_t>& store) const {
    store.clear();
    for (int y = area.top; y < area.bottom; ++y) {
      const uint8_t* colour = m_bitmap->Row(y) + 3 * area.left;
      store.insert(store.end(), colour, colour + 3 * (area.right - area.left));
      const uint8_t* alpha = &m_alpha[Index(area.left, y)];
      store.insert(store.end(), alpha, alpha + (area.right - area.left));
    }
  }
  void Restore(const Area& area, const std::vector<uint8_t>& store) {
    const size_t width = static_cast<size_t>(area.right - area.left);
    if (store.size() != 4 * width * static_cast<size_t>(area.bottom - area.top)) return;
    const uint8_t* p = store.data();
    for (int y = area.top; y < area.bottom; ++y, p += 4 * width) {
      std::memcpy(m_bitmap->Row(y) + 3 * area.left, p, 3 * width);
      std::memcpy(&m_alpha[Index(area.left, y)], p + 3 * width, width);
    }
  }
  void Plot(int x, int y, const GifColorType& colour) {
    uint8_t* p = m_bitmap->Row(y) + 3 * x;
    p[0] = colour.Blue;
    p[1] = colour.Green;
    p[2] = colour.Red;
    m_alpha[Index(x, y)] = 255;
  }
  bool AnyTransparent() const {
    return std::any_of(m_alpha.begin(), m_alpha.end(), [](uint8_t a) { return a != 255; });
  }
  const std::vector<uint8_t>& Alpha() const { return m_alpha; }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * Width() + x; }
  Bitmap m_pixels;
  Bitmap* m_bitmap = nullptr;
  std::vector<uint8_t> m_alpha;
};

enum class FrameEnd { Complete, EndedEarly, Failed };

// The interlace pass that carries a row of an interlaced frame.
int InterlacePass(int row) {
  if (row % 8 == 0) return 0;
  if (row % 8 == 4) return 1;
  return row % 4 == 2 ? 2 : 3;
}

// Draws the frame's rows onto the canvas. When the file stops short, the
// rows it holds stay and the frame's other rows are made opaque white.
FrameEnd DrawFrame(GifFileType* gif, const Input& input, const ColorMapObject* map, int transparent,
                   Canvas& canvas) {
  const GifImageDesc& desc = gif->Image;
  std::vector<GifPixelType> line(static_cast<size_t>(std::max(1, desc.Width)));
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  static const GifColorType kWhite{255, 255, 255};
  const int passes = desc.Interlace ? 4 : 1;
  const auto plotRow = [&](int row, const GifPixelType* indexes) {
    const int64_t y = int64_t{desc.Top} + row;
    if (y < 0 || y >= canvas.Height()) return;
    for (int column = 0; column < desc.Width; ++column) {
      const int64_t x = int64_t{desc.Left} + column;
      if (x < 0 || x >= canvas.Width()) continue;
      if (!indexes) {
        canvas.Plot(static_cast<int>(x), static_cast<int>(y), kWhite);
        continue;
      }
      const int index = indexes[column];
      if (index == transparent) continue;
      static const GifColorType kBlack{0, 0, 0};
      const GifColorType& colour = index < map->ColorCount ? map->Colors[index] : kBlack;
      canvas.Plot(static_cast<int>(x), static_cast<int>(y), colour);
    }
  };
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0;
    const int step = desc.Interlace ? kStep[pass] : 1;
    for (int row = start; row < desc.Height; row += step) {
      // giflib decodes the frame's last row, then looks for the end of its
      // data; a file that stops there has the row whole, its last pixel set.
      constexpr GifPixelType kUnset = 0xFF;
      line.back() = kUnset;
      const bool lastRow = pass + 1 == passes && row + step >= desc.Height;
      if (DGifGetLine(gif, line.data(), desc.Width) != GIF_ERROR ||
          (lastRow && input.AtEnd() && line.back() != kUnset)) {
        plotRow(row, line.data());
        continue;
      }
      // Nothing of the frame read is no frame.
      if (!input.AtEnd() || (pass == 0 && row == start)) return FrameEnd::Failed;
      for (int r = 0; r < desc.Height; ++r) {
        const int p = desc.Interlace ? InterlacePass(r) : 0;
        if (p > pass || (p == pass && r >= row)) plotRow(r, nullptr);
      }
      return FrameEnd::EndedEarly;
    }
  }
  return FrameEnd::Complete;
}

void DeliverBilevel(Bitmap& bitmap) {
  Bitmap bits;
  if (!bits.Allocate(bitmap.Width(), bitmap.Height(), PixelFormat::pf1g)) return;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* in = bitmap.Row(y);
    uint8_t* out = bits.Row(y);
    std::memset(out, 0, bits.RowLength());
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (in[3 * x] >= 128) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  bitmap.TakeFrom(bits);
}

// The canvas as it stands, as a frame: alpha where anything is transparent,
// pf1g when every frame so far was black and white.
bool DeliverCanvas(const Canvas& canvas, bool bilevel, Bitmap& bitmap) {
  bitmap.RemoveAlphaChannel();
  bitmap.Assign(canvas.Pixels());
  if (bitmap.Width() != canvas.Width()) return false;
  std::unique_ptr<Bitmap> alpha;
  if (canvas.AnyTransparent()) {
    alpha = std::make_unique<Bitmap>();
    if (!alpha->Allocate(bitmap.Width(), bitmap.Height(), PixelFormat::pf8g)) return false;
    for (int y = 0; y < bitmap.Height(); ++y) {
      std::memcpy(alpha->Row(y), canvas.Alpha().data() + static_cast<size_t>(y) * bitmap.Width(),
                  static_cast<size_t>(bitmap.Width()));
    }
  }
  if (bilevel) {
    DeliverBilevel(bitmap);
    if (bitmap.GetPixelFormat() != PixelFormat::pf1g) return false;
  }
  if (alpha) bitmap.SetAlphaChannel(std::move(alpha));
  return true;
}

// Composes the animation frame after frame, as a viewer shows it; each frame
// builds on the canvas the ones before it left.
class GifFrames {
 public:
  GifFrames(ByteView file, uint64_t maxPixels) : m_handle(file), m_maxPixels(maxPixels) {}

  std::string LastError() const { return m_handle.LastError(); }
  // Whether the frame delivered last stopped short in the file.
  bool EndedEarly() const { return m_endedEarly; }

  // Draws frames up to `index` (not below the next one) and delivers it.
  bool DrawUpTo(int index, Bitmap& bitmap) {
    GifFileType* gif = m_handle.get();
    if (!gif || m_failed || index < m_next || index >= kMaxFrames) return false;
    while (m_next <= index) {
      const FrameEnd end = DrawNext(gif);
      // After a frame that stops short there is nothing more to read.
      if (end != FrameEnd::Complete) m_failed = true;
      if (end == FrameEnd::Failed || (end == FrameEnd::EndedEarly && m_next <= index)) return false;
      m_endedEarly = end == FrameEnd::EndedEarly;
    }
    return DeliverCanvas(m_canvas, m_bilevel, bitmap);
  }

 private:
  FrameEnd DrawNext(GifFileType* gif) {
    constexpr FrameEnd kFailed = FrameEnd::Failed;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
        return kFailed;
      if (type == EXTENSION_RECORD_TYPE) {
        if (!SkipExtension(gif, &m_control)) return kFailed;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) return kFailed;
      break;
    }
    const GifImageDesc& desc = gif->Image;
    if (!FrameFits(desc.Width, desc.Height, m_maxPixels)) return kFailed;
    if (!m_canvas.Made()) {
      // A first frame outside the logical screen widens the canvas.
      const int64_t width = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
      const int64_t height = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
      if (!FrameFits(width, height, m_maxPixels) || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
          !m_canvas.Create(static_cast<int>(width), static_cast<int>(height))) {
        return kFailed;
      }
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) map = &GreyRamp();
    if (map->ColorCount <= 0) return kFailed;

    if (m_previousDisposal == DISPOSE_BACKGROUND) m_canvas.ClearArea(m_previousArea);
    if (m_previousDisposal == DISPOSE_PREVIOUS) m_canvas.Restore(m_previousArea, m_saved);
    const Area area = m_canvas.Clip(desc);
    if (m_control.DisposalMode == DISPOSE_PREVIOUS) m_canvas.Save(area, m_saved);

    const FrameEnd end =
        DrawFrame(gif, m_handle.Source(), map, m_control.TransparentColor, m_canvas);
    if (end == kFailed) return kFailed;
    m_bilevel = m_bilevel && IsBlackWhite(map);
    m_previousDisposal = m_control.DisposalMode;
    m_previousArea = area;
    m_control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    ++m_next;
    return end;
  }

  GifHandle m_handle;
  uint64_t m_maxPixels;
  Canvas m_canvas;
  bool m_bilevel = true;
  bool m_failed = false;
  bool m_endedEarly = false;
  int m_next = 0;
  GraphicsControlBlock m_control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  int m_previousDisposal = DISPOSAL_UNSPECIFIED;
  Area m_previousArea{0, 0, 0, 0};
  std::vector<uint8_t> m_saved;
};

// Counts the frames up to the cap; 0 when a frame cannot be passed over.
// Fills the canvas size the first frame gives when asked.
int CountFrames(GifHandle& handle, int* width, int* height) {
  GifFileType* gif = handle.get();
  if (!gif) return 0;
  int frames = 0;
  while (frames < kMaxFrames) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      // A file cut at a record boundary still holds its whole frames.
      return handle.Source().AtEnd() ? frames : 0;
    }
    if (type == TERMINATE_RECORD_TYPE) return frames;
    // A file that stops inside a frame's data still shows that frame; one
    // that stops before its data does not.
    if (type == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif, nullptr)) return handle.Source().AtEnd() ? frames : 0;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return handle.Source().AtEnd() ? frames : 0;
      if (frames == 0 && width && height) {
        const GifImageDesc& desc = gif->Image;
        const int64_t w = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
        const int64_t h = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
        *width = static_cast<int>(std::min<int64_t>(w, INT32_MAX));
        *height = static_cast<int>(std::min<int64_t>(h, INT32_MAX));
      }
      if (!SkipImageData(gif)) return handle.Source().AtEnd() ? frames + 1 : 0;
      ++frames;
    } else {
      return 0;
    }
  }
  return frames;
}

class GifSequence final : public FrameSequence {
 public:
  GifSequence(ByteView file, const DecodeRequest& request)
      : m_file(file), m_request(request), m_frames(file, request.MaxPixels) {}

  DecodeResult Next(int index, Bitmap& bitmap) override {
    DecodeResult result;
    if (m_request.Cancelled()) {
      result.Error = ReadError{ReadFailure::Cancelled, {}};
      return result;
    }
    bool ok = false;
    try {
      ok = m_frames.DrawUpTo(index, bitmap);
    } catch (const std::bad_alloc&) {
      result.Error = ReadError{ReadFailure::OutOfMemory, {}};
      return result;
    }
    if (!ok) {
      // The reasons are told apart by a fresh decode of the frame.
      DecodeRequest request = m_request;
      request.Frame = index;
      return MakeGifReader()->Decode(m_file, request, bitmap);
    }
    result.SourceWidth = bitmap.Width();
    result.SourceHeight = bitmap.Height();
    result.EndedEarly = m_frames.EndedEarly();
    return result;
  }

 private:
  ByteView m_file;
  DecodeRequest m_request;
  GifFrames m_frames;
};

class GifReader final : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    GifHandle handle(file);
    return CountFrames(handle, nullptr, nullptr);
  }

  FrameProbe Probe(ByteSource& source, int /*frame*/) const override {
    GifHandle handle(source);
    FrameProbe probe;
    probe.FrameCount = CountFrames(handle, &probe.Width, &probe.Height);
    if (probe.FrameCount == 0) probe.Width = probe.Height = 0;
    return probe;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken /*cancel*/, std::string& detail) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex < 0) return false;
    GifFrames frames(file, maxPixels);
    if (!frames.DrawUpTo(params.FrameIndex, bitmap)) {
      detail = frames.LastError();
      return false;
    }
    params.SourceWidth = bitmap.Width();
    params.SourceHeight = bitmap.Height();
    params.EndedEarly = frames.EndedEarly();
    return true;
  }

  std::unique_ptr<FrameSequence> OpenSequence(ByteView file,
                                              const DecodeRequest& request) const override {
    return std::make_unique<GifSequence>(file, request);
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeGifReader() { return std::make_unique<GifReader>(); }

}  // namespace pictavo
