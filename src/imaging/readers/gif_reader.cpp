#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/readers/format_reader.h"

namespace pictavo {
namespace {

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
  bool AtEnd() const { return position >= size; }
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), input->size - input->position);
  std::memcpy(out, input->data + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

// giflib reports errors through return codes; the handle is closed here.
class GifHandle {
 public:
  explicit GifHandle(ByteView file) : m_input{file.data, file.size, 0} {
    int error = 0;
    m_gif = DGifOpen(&m_input, ReadFromMemory, &error);
  }
  ~GifHandle() {
    int error = 0;
    if (m_gif) DGifCloseFile(m_gif, &error);
  }
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;
  GifFileType* get() const { return m_gif; }
  const MemoryInput& Input() const { return m_input; }

 private:
  MemoryInput m_input;
  GifFileType* m_gif = nullptr;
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

struct Area {
  int left, top, right, bottom;  // clipped to the canvas
  bool Empty() const { return right <= left || bottom <= top; }
};

// The animation as a viewer shows it: colour (blue, green, red) and alpha
// for every canvas pixel. Transparent canvas pixels are kept white.
class Canvas {
 public:
  bool Create(int width, int height, Bitmap& bitmap) {
    if (!bitmap.Allocate(width, height, PixelFormat::pf24RGB)) return false;
    m_bitmap = &bitmap;
    m_alpha.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
      std::memset(bitmap.Row(y), 255, static_cast<size_t>(width) * 3);
    return true;
  }
  int Width() const { return m_bitmap->Width(); }
  int Height() const { return m_bitmap->Height(); }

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
  Bitmap* m_bitmap = nullptr;
  std::vector<uint8_t> m_alpha;
};

bool DrawFrame(GifFileType* gif, const ColorMapObject* map, int transparent, Canvas& canvas) {
  const GifImageDesc& desc = gif->Image;
  std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0;
    const int step = desc.Interlace ? kStep[pass] : 1;
    for (int row = start; row < desc.Height; row += step) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
      const int64_t y = int64_t{desc.Top} + row;
      if (y < 0 || y >= canvas.Height()) continue;
      for (int column = 0; column < desc.Width; ++column) {
        const int64_t x = int64_t{desc.Left} + column;
        if (x < 0 || x >= canvas.Width()) continue;
        const int index = line[column];
        if (index == transparent) continue;
        static const GifColorType kBlack{0, 0, 0};
        const GifColorType& colour = index < map->ColorCount ? map->Colors[index] : kBlack;
        canvas.Plot(static_cast<int>(x), static_cast<int>(y), colour);
      }
    }
  }
  return true;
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

class GifReader final : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    GifHandle handle(file);
    GifFileType* gif = handle.get();
    if (!gif) return 0;
    int frames = 0;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
        // A file cut at a record boundary still holds its whole frames.
        return handle.Input().AtEnd() ? frames : 0;
      }
      if (type == TERMINATE_RECORD_TYPE) return frames;
      if (type == EXTENSION_RECORD_TYPE) {
        if (!SkipExtension(gif, nullptr)) return 0;
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif) == GIF_ERROR || !SkipImageData(gif)) return 0;
        ++frames;
      } else {
        return 0;
      }
    }
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex < 0) return false;
    GifHandle handle(file);
    GifFileType* gif = handle.get();
    if (!gif) return false;

    Canvas canvas;
    bool canvasMade = false;
    bool bilevel = true;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int previousDisposal = DISPOSAL_UNSPECIFIED;
    Area previousArea{0, 0, 0, 0};
    std::vector<uint8_t> saved;
    for (int frame = 0;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return false;
      if (type == EXTENSION_RECORD_TYPE) {
        if (!SkipExtension(gif, &control)) return false;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) return false;
      const GifImageDesc& desc = gif->Image;
      if (!FrameFits(desc.Width, desc.Height, maxPixels)) return false;
      if (!canvasMade) {
        // A first frame outside the logical screen widens the canvas.
        const int64_t width = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
        const int64_t height = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
        if (!FrameFits(width, height, maxPixels) || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
            !canvas.Create(static_cast<int>(width), static_cast<int>(height), bitmap)) {
          return false;
        }
        canvasMade = true;
      }
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (!map || map->ColorCount <= 0) return false;

      if (previousDisposal == DISPOSE_BACKGROUND) canvas.ClearArea(previousArea);
      if (previousDisposal == DISPOSE_PREVIOUS) canvas.Restore(previousArea, saved);
      const Area area = canvas.Clip(desc);
      const bool last = frame == params.FrameIndex;
      if (!last && control.DisposalMode == DISPOSE_PREVIOUS) canvas.Save(area, saved);

      if (!DrawFrame(gif, map, control.TransparentColor, canvas)) return false;
      bilevel = bilevel && IsBlackWhite(map);
      if (last) break;
      previousDisposal = control.DisposalMode;
      previousArea = area;
      control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
      ++frame;
    }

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
    params.SourceWidth = bitmap.Width();
    params.SourceHeight = bitmap.Height();
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeGifReader() { return std::make_unique<GifReader>(); }

}  // namespace pictavo
