// WebP stills and animations through libwebp; every animation frame is
// delivered as the full composed canvas.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <new>
#include <vector>

#include "imaging/byte_reading.h"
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

// Null for an empty view; otherwise whatever WebPDemux gives, null when it cannot parse the data.
std::unique_ptr<WebPDemuxer, DemuxDeleter> Demux(ByteView file) {
  if (!file.data || file.size == 0) return nullptr;
  const WebPData data{file.data, file.size};
  return std::unique_ptr<WebPDemuxer, DemuxDeleter>(WebPDemux(&data));
}

// RIFF header, VP8X chunk and the start of the first frame: enough for
// libwebp to tell a WebP and its canvas.
constexpr size_t kHeadBytes = 4096;

// The animation's canvas frame after frame from one decoder: each frame
// builds on the ones before it.
bool ReadU24(const OffsetReader& in, uint64_t at, uint32_t& value) {
  uint32_t low = 0, high = 0;
  if (!in.U16(at, low) || !in.U8(at + 2, high)) return false;
  value = low | (high << 16);
  return true;
}

class WebpFrames {
 public:
  // The demuxer lives only in the constructor, for the frame count (capped at kMaxFrames) and the
  // canvas size. A canvas that FrameFits rejects, or options that fail to initialise, leave no
  // decoder, so every DecodeUpTo fails.
  WebpFrames(ByteView file, uint64_t maxPixels) {
    auto demux = Demux(file);
    if (!demux) return;
    m_frames = static_cast<int>(
        std::min<uint32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), kMaxFrames));
    m_width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    m_height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    if (!FrameFits(m_width, m_height, maxPixels)) return;
    m_maxPixels = maxPixels;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return;
    // BGRA output, four bytes per pixel, is the layout DecodeUpTo stores from.
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{file.data, file.size};
    m_decoder.reset(WebPAnimDecoderNew(&data, &options));
  }

  // Decodes frames up to `index` (not below the next one) and delivers it.
  bool DecodeUpTo(int index, Bitmap& bitmap) {
    // The decoder only goes forward, so an index already passed fails, including the one delivered
    // last, since m_next is beyond it.
    if (!m_decoder || index < m_next || index >= m_frames) return false;
    uint8_t* canvas = nullptr;
    // Frames before index are decoded only to build up the canvas; canvas is left pointing at the
    // last one.
    while (m_next <= index) {
      int timestamp = 0;
      if (!WebPAnimDecoderHasMoreFrames(m_decoder.get()) ||
          !WebPAnimDecoderGetNext(m_decoder.get(), &canvas, &timestamp)) {
        // A decoder that has failed or run out is dropped, so every later call fails as well.
        m_decoder.reset();
        return false;
      }
      ++m_next;
    }
    bitmap.RemoveAlphaChannel();
    // The canvas rows are width * 4 bytes long with four bytes per pixel.
    return formats::AllocateFrame(bitmap, m_width, m_height, PixelFormat::pf24RGB, m_maxPixels) &&
           formats::StoreInterleaved(bitmap, canvas, static_cast<size_t>(m_width) * 4, 4, true);
  }

 private:
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> m_decoder;
  int m_frames = 0;
  int m_width = 0;
  int m_height = 0;
  uint64_t m_maxPixels = 0;
  int m_next = 0;
};

class WebpSequence final : public FrameSequence {
 public:
  WebpSequence(const FormatReader& reader, ByteView file, const DecodeRequest& request)
      : m_reader(reader), m_file(file), m_request(request), m_frames(file, request.MaxPixels) {}

  DecodeResult Next(int index, Bitmap& bitmap) override {
    // The sequence's request is copied with only the frame changed, for the fallback decode.
    DecodeRequest request = m_request;
    request.Frame = index;
    bool ok = false;
    if (!m_request.Cancelled()) {
      // An allocation failure is treated like a failed frame.
      try {
        ok = m_frames.DecodeUpTo(index, bitmap);
      } catch (const std::bad_alloc&) {
      }
    }
    // A failure is decoded afresh for its reason.
    if (!ok) return m_reader.Decode(m_file, request, bitmap);
    // On success only the source size is set.
    DecodeResult result;
    result.SourceWidth = bitmap.Width();
    result.SourceHeight = bitmap.Height();
    return result;
  }

 private:
  const FormatReader& m_reader;
  ByteView m_file;
  DecodeRequest m_request;
  WebpFrames m_frames;
};

class WebpReader : public FormatReader {
 public:
  bool Recognizes(ByteSource& source) const override {
    // Only the first kHeadBytes are handed to libwebp; fewer than 12 bytes cannot hold the RIFF
    // and WEBP header.
    const std::vector<uint8_t> head = ReadRange(source, 0, kHeadBytes);
    WebPBitstreamFeatures features;
    return head.size() >= 12 &&
           WebPGetFeatures(head.data(), head.size(), &features) == VP8_STATUS_OK;
  }

  // Walks the chunk headers; only a still image's own header is read past
  // them, for its size.
  FrameProbe Probe(ByteSource& source, int frame) const override {
    FrameProbe probe;
    const OffsetReader in({}, source.Size(), &source);
    uint32_t riffSize = 0;
    // The RIFF size counts the bytes after its first 8, so the chunks end at riffSize + 8, which
    // must lie within the source.
    if (!in.Matches(0, "RIFF", 4) || !in.U32(4, riffSize) || !in.Matches(8, "WEBP", 4) ||
        uint64_t{riffSize} + 8 > source.Size())
      return probe;
    const uint64_t end = uint64_t{riffSize} + 8;
    bool animated = false;
    int frames = 0;
    for (uint64_t at = 12; at + 8 <= end;) {
      uint32_t size = 0;
      // A chunk running past the RIFF end gives an empty probe.
      if (!in.U32(at + 4, size) || at + 8 + size > end) return {};
      // Only the first chunk decides the kind: VP8X for an extended file, VP8 or VP8L for a plain
      // still, anything else is rejected.
      if (at == 12) {
        if (in.Matches(at, "VP8X", 4)) {
          uint32_t flags = 0, width = 0, height = 0;
          if (!in.U8(at + 8, flags) || !ReadU24(in, at + 12, width) ||
              !ReadU24(in, at + 15, height))
            return {};
          // Bit 0x02 of the flags marks an animation.
          animated = (flags & 0x02) != 0;
          // The canvas size is stored less one: a stored 639 means 640 pixels.
          probe.Width = static_cast<int>(width + 1);
          probe.Height = static_cast<int>(height + 1);
        } else if (in.Matches(at, "VP8 ", 4) || in.Matches(at, "VP8L", 4)) {
          const std::vector<uint8_t> head = ReadRange(source, 0, kHeadBytes);
          WebPBitstreamFeatures features;
          if (WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK) return {};
          probe.FrameCount = 1;
          probe.Width = features.width;
          probe.Height = features.height;
          return probe;
        } else {
          return {};
        }
      } else if (animated && in.Matches(at, "ANMF", 4)) {
        // ANMF chunks count as frames only in an animated file, and counting stops at kMaxFrames.
        if (++frames >= kMaxFrames) break;
      }
      // Chunks are padded to an even size.
      at += 8 + size + (size & 1);
    }
    probe.FrameCount = animated ? frames : 1;
    // An animation without frames, or a frame past the last, gives no size.
    if (probe.FrameCount == 0 || frame >= probe.FrameCount) probe.Width = probe.Height = 0;
    return probe;
  }

  int FrameCount(ByteView file) const override {
    auto demux = Demux(file);
    // The demuxer's count as it stands, not capped at kMaxFrames as in WebpFrames.
    return demux ? static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)) : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    if (params.FrameIndex < 0) return false;
    // A fresh decoder on each call decodes every frame up to FrameIndex; WebpSequence keeps one
    // decoder so it can go forward without starting over.
    WebpFrames frames(file, maxPixels);
    if (!frames.DecodeUpTo(params.FrameIndex, bitmap)) return false;
    formats::SetSize(params, bitmap.Width(), bitmap.Height());
    return true;
  }

  std::unique_ptr<FrameSequence> OpenSequence(ByteView file,
                                              const DecodeRequest& request) const override;
};

std::unique_ptr<FrameSequence> WebpReader::OpenSequence(ByteView file,
                                                        const DecodeRequest& request) const {
  return std::make_unique<WebpSequence>(*this, file, request);
}

}  // namespace

std::unique_ptr<FormatReader> MakeWebpReader() { return std::make_unique<WebpReader>(); }

}  // namespace pictavo
