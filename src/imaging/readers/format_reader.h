#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"

namespace pictavo {

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Frames above this many pixels are refused before anything large is made.
inline constexpr uint64_t kDefaultMaxPixels = 512ull * 1000 * 1000;

// One format's decoder. Damaged, truncated or hostile data give a plain
// false (or 0 frames): never an exception, a crash or an unbounded read.
// A successful Read delivers pf1g for bilevel frames and pf24RGB otherwise,
// an optional pf8g alpha channel, and fills SourceWidth, SourceHeight, DpiX
// and DpiY.
class FormatReader {
 public:
  virtual ~FormatReader() = default;
  virtual int FrameCount(ByteView file) const { return file.size ? 1 : 0; }
  virtual bool Read(ByteView file, Bitmap& bitmap, ImageParams& params,
                    uint64_t maxPixels) const = 0;
  // Content detection for formats without a fixed signature test of their
  // own (camera raw, codec-service formats): true when this reader takes the
  // data for its own. Cheap; never decodes the image.
  virtual bool Recognizes(ByteView /*file*/) const { return false; }
};

// A frame of width x height fits under the pixel limit.
inline bool FrameFits(int64_t width, int64_t height, uint64_t maxPixels) {
  return width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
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
