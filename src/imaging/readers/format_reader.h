#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel_token.h"
#include "imaging/bitmap.h"
#include "imaging/byte_view.h"
#include "imaging/image_params.h"
#include "imaging/read_failure.h"

namespace pictavo {

class ByteSource;

// Frames above this many pixels are refused before anything large is made.
inline constexpr uint64_t kDefaultMaxPixels = 512ull * 1000 * 1000;

// Files with more frames than this are taken as hostile: only the first
// kMaxFrames are counted and read.
inline constexpr int kMaxFrames = 65535;

// What the header of a file tells without decoding pixels.
struct FrameProbe {
  int FrameCount = 0;  // 0: not this reader's data
  // Of the probed frame; 0 where the header does not tell it cheaply.
  int Width = 0;
  int Height = 0;
  int DpiX = 0;
  int DpiY = 0;
};

// One frame to decode and the limits of the work.
struct DecodeRequest {
  int Frame = 0;
  int SizeHintWidth = 0;
  int SizeHintHeight = 0;
  uint8_t JpegReduction = 1;
  uint8_t JpegDctMethod = 0;
  uint64_t JpegMemoryBudget = 0;
  int JpegLeastWidth = 0;
  int JpegLeastHeight = 0;
  bool RawHalfSize = false;
  uint64_t MaxPixels = kDefaultMaxPixels;
  const std::atomic<bool>* Cancel = nullptr;  // set by another thread to stop

  bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
};

// Why a read failed, with the library's or the system's own words.
struct ReadError {
  ReadFailure Reason = ReadFailure::DecoderFailed;
  std::string Detail;
};

// A decoded frame's facts, or why there is none.
struct DecodeResult {
  std::optional<ReadError> Error;
  int SourceWidth = 0;  // as stored, before any reduction at load
  int SourceHeight = 0;
  int DpiX = 300;
  int DpiY = 300;
  bool EndedEarly = false;  // the rows past the end of the data are white

  explicit operator bool() const { return !Error; }
};

// Frames of one file handed out in order from one open decoder, so that
// reading all n frames costs time linear in n.
class FrameSequence {
 public:
  virtual ~FrameSequence() = default;
  // Decodes frame `index` into bitmap. Indexes must not decrease; frames
  // between the last one and `index` are passed over.
  virtual DecodeResult Next(int index, Bitmap& bitmap) = 0;
};

// One format's decoder. Damaged, truncated or hostile data give a plain
// false (or 0 frames) or a typed error: never an exception (other than
// std::bad_alloc), a crash or an unbounded read. A successful read delivers
// pf1g for bilevel frames and pf24RGB otherwise, an optional pf8g alpha
// channel, and fills SourceWidth, SourceHeight, DpiX and DpiY.
class FormatReader {
 public:
  virtual ~FormatReader() = default;

  // The frame count and, where cheap, the frame's size and resolution, read
  // through the source. A reader that needs only its header reads only
  // that; the default reads the whole file and asks FrameCount.
  virtual FrameProbe Probe(ByteSource& source, int frame) const;
  // Whether Probe reads no more than headers, so that it is worth asking
  // even when only a frame's size is wanted.
  virtual bool ProbesHeaderOnly() const { return false; }

  // Decodes one frame, or says why not. The default asks Read and, when it
  // fails, tells the reasons apart with Probe.
  virtual DecodeResult Decode(ByteView file, const DecodeRequest& request, Bitmap& bitmap) const;

  // The frames of file in order. file must outlive the sequence. The
  // default decodes each frame on its own, which is linear for formats
  // whose frames do not build on each other.
  virtual std::unique_ptr<FrameSequence> OpenSequence(ByteView file,
                                                      const DecodeRequest& request) const;

  // Content detection for formats without a fixed signature test of their
  // own (camera raw, codec-service formats): true when this reader takes the
  // data for its own. Cheap: reads a header through the source, never
  // decodes the image.
  virtual bool Recognizes(ByteSource& /*source*/) const { return false; }

  // The primitives the calls above build on.
  virtual int FrameCount(ByteView file) const { return file.size ? 1 : 0; }
  virtual bool Read(ByteView file, Bitmap& bitmap, ImageParams& params,
                    uint64_t maxPixels) const = 0;
  // Read that leaves the decoding library's own words on a failure in
  // detail, and that a cancel can cut short where the work runs in a helper
  // process; Decode calls this one with the request's cancel flag. The
  // default reads and leaves detail empty.
  virtual bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params,
                              uint64_t maxPixels, CancelToken /*cancel*/,
                              std::string& /*detail*/) const {
    return Read(file, bitmap, params, maxPixels);
  }
};

// The loading fields of params as a request, and back.
DecodeRequest RequestFrom(const ImageParams& params, uint64_t maxPixels);
ImageParams ParamsFrom(const DecodeRequest& request);

// A frame of width x height fits under the pixel limit.
inline bool FrameFits(int64_t width, int64_t height, uint64_t maxPixels) {
  return width > 0 && height > 0 &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
}

// Factories, one per format. A factory returns null when its decoder is not
// built into this program.
std::unique_ptr<FormatReader> MakeTiffReader();
std::unique_ptr<FormatReader> MakeGifReader();
std::unique_ptr<FormatReader> MakeJpegReader();
std::unique_ptr<FormatReader> MakePngReader();
std::unique_ptr<FormatReader> MakeBmpReader();

std::unique_ptr<FormatReader> MakePcxReader();
std::unique_ptr<FormatReader> MakeDcxReader();
std::unique_ptr<FormatReader> MakeIconReader();    // ICO
std::unique_ptr<FormatReader> MakeCursorReader();  // CUR
std::unique_ptr<FormatReader> MakeTgaReader();
std::unique_ptr<FormatReader> MakePnmReader();
std::unique_ptr<FormatReader> MakeWbmpReader();
std::unique_ptr<FormatReader> MakeJp2Reader();  // JP2 file format
std::unique_ptr<FormatReader> MakeJ2kReader();  // JPEG 2000 code stream
std::unique_ptr<FormatReader> MakePsdReader();
std::unique_ptr<FormatReader> MakeWebpReader();
std::unique_ptr<FormatReader> MakeHeifReader();
std::unique_ptr<FormatReader> MakeCameraRawReader();
std::unique_ptr<FormatReader> MakeDicomReader();
std::unique_ptr<FormatReader> MakeWmfReader();
std::unique_ptr<FormatReader> MakeEmfReader();
std::unique_ptr<FormatReader> MakeJpegXrReader();
std::unique_ptr<FormatReader> MakeDdsReader();

}  // namespace pictavo
