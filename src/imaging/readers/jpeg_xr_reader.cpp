// JPEG XR (HD Photo) through jxrlib.

#include <algorithm>
#include <vector>

#include "imaging/readers/formats_support.h"

// jxrlib's headers define short macro names that clash with ordinary code,
// so they come last.
#include <JXRGlue.h>
#undef min
#undef max

namespace pictavo {
namespace {

// jxrlib reports through ERR return codes: this is the one place that
// reads them.
bool Ok(ERR error) { return error >= WMP_errSuccess; }

struct Decoder {
  WMPStream* stream = nullptr;
  PKImageDecode* decode = nullptr;
  PKCodecFactory* factory = nullptr;
  PKFormatConverter* converter = nullptr;

  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (converter) converter->Release(&converter);
    if (decode) decode->Release(&decode);
    if (stream) CloseWS_Memory(&stream);
    if (factory) factory->Release(&factory);
  }

  bool Open(ByteView file) {
    if (!file.data || file.size < 32) return false;
    // The memory stream only reads, whatever its signature says.
    return Ok(CreateWS_Memory(&stream, const_cast<uint8_t*>(file.data), file.size)) &&
           Ok(PKImageDecode_Create_WMP(&decode)) && Ok(decode->Initialize(decode, stream));
  }
};

class JpegXrReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    Decoder d;
    U32 frames = 0;
    if (!d.Open(file) || !Ok(d.decode->GetFrameCount(d.decode, &frames))) return 0;
    return static_cast<int>(frames);
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    Decoder d;
    if (!d.Open(file)) return false;
    U32 frames = 0;
    if (!Ok(d.decode->GetFrameCount(d.decode, &frames)) || params.FrameIndex < 0 ||
        static_cast<U32>(params.FrameIndex) >= frames)
      return false;
    if (params.FrameIndex > 0 && !Ok(d.decode->SelectFrame(d.decode, params.FrameIndex)))
      return false;
    // jxrlib decodes past the end of a cut file without a word: the image
    // (and alpha) data the directory names must lie inside the file.
    const WmpDEMisc& misc = d.decode->WMP.wmiDEMisc;
    if (uint64_t{misc.uImageOffset} + misc.uImageByteCount > file.size ||
        uint64_t{misc.uAlphaOffset} + misc.uAlphaByteCount > file.size)
      return false;
    I32 width = 0, height = 0;
    PKPixelFormatGUID source;
    if (!Ok(d.decode->GetSize(d.decode, &width, &height)) ||
        !Ok(d.decode->GetPixelFormat(d.decode, &source)) || !FrameFits(width, height, maxPixels))
      return false;
    PKPixelInfo info{};
    info.pGUIDPixFmt = &source;
    if (!Ok(PixelFormatLookup(&info, LOOKUP_FORWARD))) return false;
    const bool hasAlpha = info.grBit & PK_pixfmtHasAlpha;
    // Formats with alpha have no converter to BGRA in every case; gray and
    // colour ones all reach BGR.
    const PKPixelFormatGUID target = hasAlpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
    const int channels = hasAlpha ? 4 : 3;
    if (!Ok(PKCreateCodecFactory(&d.factory, WMP_SDK_VERSION)) ||
        !Ok(d.factory->CreateFormatConverter(&d.converter)) ||
        !Ok(d.converter->Initialize(d.converter, d.decode, nullptr, target)))
      return false;
    const size_t stride = (static_cast<size_t>(width) * channels + 15) / 16 * 16;
    std::vector<uint8_t> pixels(stride * height);
    const PKRect rect{0, 0, width, height};
    if (!Ok(d.converter->Copy(d.converter, &rect, pixels.data(), static_cast<U32>(stride))))
      return false;

    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels)) return false;
    std::unique_ptr<Bitmap> alpha = hasAlpha ? formats::MakeAlphaPlane(bitmap) : nullptr;
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = pixels.data() + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x, src += channels) {
        formats::PutBgr(bitmap, x, y, src[0], src[1], src[2]);
        if (alpha) alpha->Row(y)[x] = src[3];
      }
    }
    formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    formats::SetSize(params, width, height);
    Float dpiX = 0, dpiY = 0;
    if (Ok(d.decode->GetResolution(d.decode, &dpiX, &dpiY)) && dpiX >= 1 && dpiY >= 1 &&
        dpiX < 100000 && dpiY < 100000) {
      params.DpiX = static_cast<int>(dpiX + 0.5f);
      params.DpiY = static_cast<int>(dpiY + 0.5f);
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeJpegXrReader() { return std::make_unique<JpegXrReader>(); }

}  // namespace pictavo
