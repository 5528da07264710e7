/*
 * Adapts the imaging reader to the FrameSource interface through a private class that
 * MakeLoaderFrameSource hands out. File checks and frame counts pass straight to the reader's free
 * functions. Frame sizes come from a header probe first and fall back to decoding the whole frame.
 */
#include "imagelist/frame_source.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

class LoaderFrameSource final : public FrameSource {
 public:
  bool IsReadableFile(const std::string& path) const override {
    return pictavo::IsReadableFile(path, false);
  }
  int FrameCount(const std::string& path) const override { return pictavo::FrameCount(path); }
  bool ReadFrameSize(const std::string& path, int frame, int& width, int& height) const override {
    // The header is enough when it tells the size; otherwise the frame is read.
    const FrameProbe probe = ProbeImageFile(path, frame);
    // The probe's size counts only when the frame lies within its frame count and both sides are
    // positive. A header without sizes forces a full read.
    if (frame < probe.FrameCount && probe.Width > 0 && probe.Height > 0) {
      width = probe.Width;
      height = probe.Height;
      return true;
    }
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    if (!ReadImageFile(bitmap, path, params, true)) return false;
    // SourceWidth and SourceHeight are the file's own size; the decoded bitmap's size is only used
    // when the reader leaves them at 0.
    width = params.SourceWidth > 0 ? params.SourceWidth : bitmap.Width();
    height = params.SourceHeight > 0 ? params.SourceHeight : bitmap.Height();
    return true;
  }
};

}  // namespace

std::unique_ptr<FrameSource> MakeLoaderFrameSource() {
  return std::make_unique<LoaderFrameSource>();
}

}  // namespace pictavo
