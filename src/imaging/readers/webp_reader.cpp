// WebP stills and animations through libwebp; every animation frame is
// delivered as the full composed canvas.

#include <webp/decode.h>
#include <webp/demux.h>

#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

std::unique_ptr<WebPDemuxer, DemuxDeleter> Demux(ByteView file) {
  if (!file.data || file.size == 0) return nullptr;
  const WebPData data{file.data, file.size};
  return std::unique_ptr<WebPDemuxer, DemuxDeleter>(WebPDemux(&data));
}

// RIFF header, VP8X chunk and the start of the first frame: enough for
// libwebp to tell a WebP and its canvas.
constexpr size_t kHeadBytes = 4096;

class WebpReader : public FormatReader {
 public:
  bool Recognizes(ByteSource& source) const override {
    const std::vector<uint8_t> head = ReadRange(source, 0, kHeadBytes);
    WebPBitstreamFeatures features;
    return head.size() >= 12 &&
           WebPGetFeatures(head.data(), head.size(), &features) == VP8_STATUS_OK;
  }

  int FrameCount(ByteView file) const override {
    auto demux = Demux(file);
    return demux ? static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)) : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    auto demux = Demux(file);
    if (!demux) return false;
    const uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    const int width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    const bool alphaFlag = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG;
    if (params.FrameIndex < 0 || static_cast<uint32_t>(params.FrameIndex) >= frames) return false;
    if (!FrameFits(width, height, maxPixels)) return false;
    demux.reset();

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{file.data, file.size};
    std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) return false;
    uint8_t* canvas = nullptr;
    // Frames build on the ones before them, so decoding starts from the first.
    for (int i = 0; i <= params.FrameIndex; ++i) {
      int timestamp = 0;
      if (!WebPAnimDecoderHasMoreFrames(decoder.get()) ||
          !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        return false;
    }
    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;
    std::unique_ptr<Bitmap> alpha = alphaFlag ? formats::MakeAlphaPlane(bitmap) : nullptr;
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = canvas + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x, src += 4) {
        formats::PutBgr(bitmap, x, y, src[0], src[1], src[2]);
        if (alpha) alpha->Row(y)[x] = src[3];
      }
    }
    formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    formats::SetSize(params, width, height);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeWebpReader() { return std::make_unique<WebpReader>(); }

}  // namespace pictavo
