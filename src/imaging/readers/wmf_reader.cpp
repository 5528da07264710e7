// Windows metafiles rendered to pixels by libwmf's raster device.

#include <climits>
#include <string>
#include <vector>

#include "imaging/readers/drawing_size.h"
#include "imaging/readers/formats_png.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/isolated_run.h"

// libwmf's headers define short macro names, so they come last.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace pictavo {
namespace {

// Metafiles have no pixel size of their own: without a wanted size they are
// drawn at screen resolution.
constexpr double kRenderDpi = 96.0;
// libgd's image sides are ints; its true-colour rows are 4 bytes a pixel.
constexpr int kMaxSide = 1 << 16;
constexpr int kRenderSeconds = 20;

// libwmf reports through wmf_error_t codes (its messages are switched off at
// creation): this is the one place that reads them.
bool Ok(wmf_error_t error) { return error == wmf_E_None; }

int CollectPng(void* context, char* buffer, int length) {
  if (length < 0) return -1;
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), buffer, buffer + length);
  return length;
}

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

// libwmf sizes its record buffer by the header's largest-record field before
// reading anything: a header whose records cannot fit in the file is refused.
bool PlausibleHeader(ByteView file) {
  size_t at = 0;
  if (file.size >= 22 && formats::GetU32LE(file.data) == 0x9AC6CDD7) at = 22;
  if (file.size < at + 18) return false;
  const uint8_t* h = file.data + at;
  const uint16_t type = formats::GetU16LE(h), headerWords = formats::GetU16LE(h + 2);
  const uint32_t maxRecordWords = formats::GetU32LE(h + 12);
  return (type == 1 || type == 2) && headerWords == 9 && maxRecordWords >= 3 &&
         uint64_t{maxRecordWords} * 2 <= file.size - at;
}

class WmfReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    Player p;
    wmfD_Rect box;
    return Open(file, p) && Ok(wmf_scan(p.api, 0, &box)) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken cancel, std::string& /*detail*/) const override {
    if (params.FrameIndex != 0) return false;
    // The drawing's cost is not bounded by the file's size (a thick pen on
    // a large page took minutes), so it is made in the helper with a deadline.
    formats::IsolatedRequest request;
    request.Frame = 0;
    request.MaxPixels = maxPixels;
    request.HintWidth = params.SizeHintWidth;
    request.HintHeight = params.SizeHintHeight;
    const auto frame = formats::RunIsolatedDecode(formats::IsolatedDecoder::Wmf, file, request,
                                                  kRenderSeconds, cancel);
    return frame && formats::PutIsolatedFrame(*frame, bitmap, params, maxPixels);
  }

  // Draws the metafile as rows of red, green, blue (and alpha). Runs in the
  // helper.
  static bool Draw(ByteView file, const formats::IsolatedRequest& request,
                   formats::IsolatedFrame& out) {
    const uint64_t maxPixels = request.MaxPixels;
    std::vector<uint8_t> png;
    Bitmap bitmap;
    double scale = 0;
    if (!Render(file, request, png, scale) ||
        !formats::DecodePng(png.data(), png.size(), bitmap, maxPixels))
      return false;
    const Bitmap* alpha = bitmap.AlphaChannelIfAny();
    const size_t channels = alpha ? 4 : 3;
    out.Width = bitmap.Width();
    out.Height = bitmap.Height();
    out.Channels = static_cast<uint8_t>(channels);
    out.DpiX = out.DpiY = static_cast<float>(kRenderDpi * scale);
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height * channels);
    uint8_t* dst = out.Pixels.data();
    for (int y = 0; y < out.Height; ++y) {
      const uint8_t* bgr = bitmap.Row(y);
      for (int x = 0; x < out.Width; ++x, bgr += 3, dst += channels) {
        dst[0] = bgr[2];
        dst[1] = bgr[1];
        dst[2] = bgr[0];
        if (alpha) dst[3] = alpha->Row(y)[x];
      }
    }
    return true;
  }

  // Draws the metafile as PNG into png at the size asked for; scale is
  // that size over the drawing's own.
  static bool Render(ByteView file, const formats::IsolatedRequest& request,
                     std::vector<uint8_t>& png, double& scale) {
    Player p;
    wmfD_Rect box;
    if (!Open(file, p) || !Ok(wmf_scan(p.api, 0, &box))) return false;
    unsigned int ownWidth = 0, ownHeight = 0;
    if (!Ok(wmf_display_size(p.api, &ownWidth, &ownHeight, kRenderDpi, kRenderDpi))) return false;
    const DrawingSize size = DrawingSizeFor(ownWidth, ownHeight, request.HintWidth,
                                            request.HintHeight, request.MaxPixels, kMaxSide);
    if (size.Scale <= 0) return false;
    scale = size.Scale;
    const unsigned int width = static_cast<unsigned int>(size.Width);
    const unsigned int height = static_cast<unsigned int>(size.Height);
    // The raster device's own image has no public way to be freed, so the
    // drawing comes out as PNG, which the device frees after writing.
    wmf_gd_t* device = WMF_GD_GetData(p.api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) return false;
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = CollectPng;
    device->bbox = box;
    device->width = width;
    device->height = height;
    return Ok(wmf_play(p.api, 0, &box)) && !png.empty();
  }

  static bool Open(ByteView file, Player& p) {
    if (!file.data || file.size > LONG_MAX || !PlausibleHeader(file)) return false;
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

bool formats::DrawWmfFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out) {
  out.Frames = 1;
  if (request.Frame < 0) return WmfReader().FrameCount(file) == 1;
  return request.Frame == 0 && WmfReader::Draw(file, request, out);
}

std::unique_ptr<FormatReader> MakeWmfReader() { return std::make_unique<WmfReader>(); }

}  // namespace pictavo
