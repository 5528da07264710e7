/*
 * Gives FormatReader its default probe, decode and frame sequence, and converts between
 * DecodeRequest and ImageParams. Decode checks cancel, the frame index and empty input, then runs
 * the reader's ReadWithDetail through ImageParams and copies the size, resolution and early end
 * out of them. On failure it probes the file to tell damage, a missing frame and an over-limit
 * size apart. FrameByFrame calls Decode again for each index.
 */
#include "imaging/readers/format_reader.h"

#include <new>
#include <vector>

#include "imaging/byte_source.h"

namespace pictavo {
namespace {

// The Error makes the result test false; the size and resolution fields keep their defaults.
DecodeResult Failure(ReadFailure reason, std::string detail = {}) {
  DecodeResult result;
  result.Error = ReadError{reason, std::move(detail)};
  return result;
}

// Each frame decoded on its own, from the start of the file.
class FrameByFrame final : public FrameSequence {
 public:
  FrameByFrame(const FormatReader& reader, ByteView file, const DecodeRequest& request)
      : m_reader(reader), m_file(file), m_request(request) {}
  // The request is held by value, so setting its frame leaves the caller's request unchanged.
  DecodeResult Next(int index, Bitmap& bitmap) override {
    m_request.Frame = index;
    return m_reader.Decode(m_file, m_request, bitmap);
  }

 private:
  const FormatReader& m_reader;
  ByteView m_file;
  DecodeRequest m_request;
};

}  // namespace

DecodeRequest RequestFrom(const ImageParams& params, uint64_t maxPixels) {
  DecodeRequest request;
  request.Frame = params.FrameIndex;
  request.SizeHintWidth = params.SizeHintWidth;
  request.SizeHintHeight = params.SizeHintHeight;
  request.JpegReduction = params.JpegReduction;
  request.JpegDctMethod = params.JpegDctMethod;
  request.JpegMemoryBudget = params.JpegMemoryBudget;
  request.JpegLeastWidth = params.JpegLeastWidth;
  request.JpegLeastHeight = params.JpegLeastHeight;
  request.RawHalfSize = params.RawHalfSize;
  request.MaxPixels = maxPixels;
  return request;
}

ImageParams ParamsFrom(const DecodeRequest& request) {
  ImageParams params;
  params.FrameIndex = request.Frame;
  params.SizeHintWidth = request.SizeHintWidth;
  params.SizeHintHeight = request.SizeHintHeight;
  params.JpegReduction = request.JpegReduction;
  params.JpegDctMethod = request.JpegDctMethod;
  params.JpegMemoryBudget = request.JpegMemoryBudget;
  params.JpegLeastWidth = request.JpegLeastWidth;
  params.JpegLeastHeight = request.JpegLeastHeight;
  params.RawHalfSize = request.RawHalfSize;
  return params;
}

// Without an in-memory view, the whole source is read into a local buffer that lives until
// FrameCount returns. A failed read gives a probe of 0 frames.
FrameProbe FormatReader::Probe(ByteSource& source, int /*frame*/) const {
  FrameProbe probe;
  ByteView view = source.InMemory();
  std::vector<uint8_t> bytes;
  if (!view.data) {
    if (!ReadWhole(source, bytes)) return probe;
    view = {bytes.data(), bytes.size()};
  }
  probe.FrameCount = FrameCount(view);
  return probe;
}

DecodeResult FormatReader::Decode(ByteView file, const DecodeRequest& request,
                                  Bitmap& bitmap) const {
  if (request.Cancelled()) return Failure(ReadFailure::Cancelled);
  if (request.Frame < 0 || request.Frame >= kMaxFrames) return Failure(ReadFailure::NoSuchFrame);
  if (!file.data || file.size == 0) return Failure(ReadFailure::Damaged, "the file is empty");
  ImageParams params = ParamsFrom(request);
  // A reused bitmap keeps its store; an old alpha channel must not survive.
  bitmap.RemoveAlphaChannel();
  bool ok = false;
  std::string detail;
  // std::bad_alloc is the one exception readers may throw; it becomes OutOfMemory instead of
  // escaping.
  try {
    ok = ReadWithDetail(file, bitmap, params, request.MaxPixels, CancelToken(request.Cancel),
                        detail);
  } catch (const std::bad_alloc&) {
    return Failure(ReadFailure::OutOfMemory);
  }
  if (ok) {
    DecodeResult result;
    result.SourceWidth = params.SourceWidth;
    result.SourceHeight = params.SourceHeight;
    result.DpiX = params.DpiX;
    result.DpiY = params.DpiY;
    result.EndedEarly = params.EndedEarly;
    return result;
  }
  // A read that failed after a cancel is reported as cancelled, not as damage.
  if (request.Cancelled()) return Failure(ReadFailure::Cancelled);

  // Read says only no: the header tells which no it was.
  MemorySource source(file);
  FrameProbe probe;
  try {
    probe = Probe(source, request.Frame);
  } catch (const std::bad_alloc&) {
    return Failure(ReadFailure::OutOfMemory);
  }
  // Whether the content is of this format at all is the content tests'
  // question; a reader that cannot even count the frames found it damaged.
  if (probe.FrameCount <= 0) return Failure(ReadFailure::Damaged, std::move(detail));
  // The frame is zero-based but the message is one-based: asking for index 3 of a 2-frame file
  // says frame 4 of 2.
  if (request.Frame >= probe.FrameCount) {
    return Failure(ReadFailure::NoSuchFrame, "frame " + std::to_string(request.Frame + 1) + " of " +
                                                 std::to_string(probe.FrameCount));
  }
  // When the header gives no size, the size the read left in params before failing is used.
  int width = probe.Width, height = probe.Height;
  if (width <= 0 || height <= 0) {
    width = params.SourceWidth;
    height = params.SourceHeight;
  }
  // For example, 30000 x 20000 is 600 million pixels, over the 512 million default, so the result
  // is TooLarge.
  if (width > 0 && height > 0 && !FrameFits(width, height, request.MaxPixels)) {
    return Failure(ReadFailure::TooLarge,
                   std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  // Anything else is damage, with the reader's own detail if it gave one.
  return Failure(ReadFailure::Damaged, std::move(detail));
}

std::unique_ptr<FrameSequence> FormatReader::OpenSequence(ByteView file,
                                                          const DecodeRequest& request) const {
  return std::make_unique<FrameByFrame>(*this, file, request);
}

}  // namespace pictavo
