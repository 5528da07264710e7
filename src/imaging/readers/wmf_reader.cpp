// Windows metafiles rendered to pixels by libwmf's raster device.

#include <climits>

#include "imaging/readers/formats_support.h"

// libwmf's headers define short macro names, so they come last.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace pictavo {
namespace {

// Metafiles have no pixel size of their own; they are drawn at screen resolution.
constexpr double kRenderDpi = 96.0;

// libwmf reports through wmf_error_t codes (its messages are switched off at
// creation): this is the one place that reads them.
bool Ok(wmf_error_t error) { return error == wmf_E_None; }

struct Player {
  wmfAPI* api = nullptr;
  bool open = false;
  Player() = default;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player() {
    if (open) wmf_mem_close(api);
    if (api) wmf_api_destroy(api);
  }
};

class WmfReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    Player p;
    wmfD_Rect box;
    return Open(file, p) && Ok(wmf_scan(p.api, 0, &box)) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    Player p;
    wmfD_Rect box;
    if (params.FrameIndex != 0 || !Open(file, p) || !Ok(wmf_scan(p.api, 0, &box))) return false;
    unsigned int width = 0, height = 0;
    if (!Ok(wmf_display_size(p.api, &width, &height, kRenderDpi, kRenderDpi)) ||
        !FrameFits(width, height, maxPixels) || width > INT32_MAX || height > INT32_MAX)
      return false;
    wmf_gd_t* device = WMF_GD_GetData(p.api);
    device->type = wmf_gd_image;
    device->bbox = box;
    device->width = width;
    device->height = height;
    if (!Ok(wmf_play(p.api, 0, &box)) || !device->gd_image) return false;
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (!pixels) return false;

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!formats::AllocateFrame(bitmap, w, h, PixelFormat::pf24RGB, maxPixels)) return false;
    std::unique_ptr<Bitmap> alpha = formats::MakeAlphaPlane(bitmap);
    if (!alpha) return false;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // gd's true colour: 7 bits of transparency (127 = clear), then R, G, B.
        const uint32_t v = static_cast<uint32_t>(pixels[static_cast<size_t>(y) * w + x]);
        formats::PutBgr(bitmap, x, y, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        const uint32_t clear = (v >> 24) & 0x7F;
        alpha->Row(y)[x] = static_cast<uint8_t>(255 - (clear * 255 + 63) / 127);
      }
    }
    formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    formats::SetSize(params, w, h);
    params.DpiX = params.DpiY = static_cast<int>(kRenderDpi);
    return true;
  }

 private:
  static bool Open(ByteView file, Player& p) {
    if (!file.data || file.size < 18 || file.size > LONG_MAX) return false;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (!Ok(wmf_api_create(&p.api, flags, &options))) {
      // A failed creation may still leave an API to free.
      return false;
    }
    if (!Ok(wmf_mem_open(p.api, const_cast<uint8_t*>(file.data), static_cast<long>(file.size))))
      return false;
    p.open = true;
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeWmfReader() { return std::make_unique<WmfReader>(); }

}  // namespace pictavo
