// JPEG XR (HD Photo) through jxrlib. jxrlib stops the whole process on some
// malformed files (failed assertions) and prints to standard output, so each
// file is decoded in a short-lived child process.

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/readers/formats_support.h"
#include "imaging/readers/isolated_run.h"

// jxrlib's headers define short macro names that clash with ordinary code,
// so they come last.
#include <JXRGlue.h>
#undef min
#undef max

namespace pictavo {
namespace {

constexpr int kChildSeconds = 60;

// jxrlib reports through ERR return codes: this is the one place that reads them.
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
};

// A pixel format the decoded frame is converted to.
struct Target {
  const PKPixelFormatGUID* format;
  size_t channels;
  bool blueFirst;
};

}  // namespace

// Runs in the helper.
bool formats::DecodeJpegXrFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out) {
  if (!file.data || file.size < 32) return false;
  const int frame = request.Frame;
  const uint64_t maxPixels = request.MaxPixels;
  Decoder d;
  // The memory stream only reads, whatever its signature says.
  if (!Ok(CreateWS_Memory(&d.stream, const_cast<uint8_t*>(file.data), file.size)) ||
      !Ok(PKImageDecode_Create_WMP(&d.decode)) || !Ok(d.decode->Initialize(d.decode, d.stream)))
    return false;
  U32 frames = 0;
  if (!Ok(d.decode->GetFrameCount(d.decode, &frames)) || frames > INT32_MAX) return false;
  out.Frames = static_cast<int32_t>(frames);
  if (frame < 0) return true;
  if (static_cast<U32>(frame) >= frames) return false;
  if (frame > 0 && !Ok(d.decode->SelectFrame(d.decode, frame))) return false;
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
  // jxrlib converts in one step only (16-bit RGB to RGB, not to BGR, say):
  // the first target it accepts is taken and its order undone here.
  const std::vector<Target> targets =
      hasAlpha ? std::vector<Target>{{&GUID_PKPixelFormat32bppBGRA, 4, true},
                                     {&GUID_PKPixelFormat32bppRGBA, 4, false}}
               : std::vector<Target>{{&GUID_PKPixelFormat24bppBGR, 3, true},
                                     {&GUID_PKPixelFormat24bppRGB, 3, false},
                                     {&GUID_PKPixelFormat8bppGray, 1, false}};
  if (!Ok(PKCreateCodecFactory(&d.factory, WMP_SDK_VERSION))) return false;
  const Target* target = nullptr;
  for (const Target& candidate : targets) {
    if (d.converter) d.converter->Release(&d.converter);
    if (!Ok(d.factory->CreateFormatConverter(&d.converter))) return false;
    if (Ok(d.converter->Initialize(d.converter, d.decode, nullptr, *candidate.format))) {
      target = &candidate;
      break;
    }
  }
  if (!target) return false;
  const size_t channels = target->channels;
  // The frame is decoded in its own format and converted in place, so rows
  // must hold the wider of the two.
  const size_t rowBytes = std::max(static_cast<size_t>(width) * channels,
                                   (static_cast<size_t>(width) * info.cbitUnit + 7) / 8);
  const size_t stride = (rowBytes + 15) / 16 * 16;
  std::vector<uint8_t> pixels(stride * height);
  const PKRect rect{0, 0, width, height};
  if (!Ok(d.converter->Copy(d.converter, &rect, pixels.data(), static_cast<U32>(stride))))
    return false;
  const size_t outChannels = hasAlpha ? 4 : 3;
  out.Width = width;
  out.Height = height;
  out.Channels = static_cast<uint8_t>(outChannels);
  out.Pixels.resize(static_cast<size_t>(width) * height * outChannels);
  uint8_t* dst = out.Pixels.data();
  for (I32 y = 0; y < height; ++y) {
    const uint8_t* src = pixels.data() + static_cast<size_t>(y) * stride;
    for (I32 x = 0; x < width; ++x, src += channels, dst += outChannels) {
      if (channels == 1) {
        dst[0] = dst[1] = dst[2] = src[0];
      } else {
        dst[0] = src[target->blueFirst ? 2 : 0];
        dst[1] = src[1];
        dst[2] = src[target->blueFirst ? 0 : 2];
      }
      if (hasAlpha) dst[3] = src[3];
    }
  }
  Float dpiX = 0, dpiY = 0;
  if (Ok(d.decode->GetResolution(d.decode, &dpiX, &dpiY))) {
    out.DpiX = static_cast<float>(dpiX);
    out.DpiY = static_cast<float>(dpiY);
  }
  return true;
}

namespace {

class JpegXrReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    const auto reply =
        formats::RunIsolatedDecode(formats::IsolatedDecoder::JpegXr, file, {}, kChildSeconds);
    return reply ? reply->Frames : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken cancel, std::string& /*detail*/) const override {
    if (params.FrameIndex < 0) return false;
    formats::IsolatedRequest request;
    request.Frame = params.FrameIndex;
    request.MaxPixels = maxPixels;
    const auto frame = formats::RunIsolatedDecode(formats::IsolatedDecoder::JpegXr, file, request,
                                                  kChildSeconds, cancel);
    return frame && formats::PutIsolatedFrame(*frame, bitmap, params, maxPixels);
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeJpegXrReader() { return std::make_unique<JpegXrReader>(); }

}  // namespace pictavo
