// Camera raw files through LibRaw, developed with its default settings.

#include <libraw/libraw.h>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

void QuietMemory(void*, const char*, const char*) {}
void QuietData(void*, const char*, const int) {}

struct ImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// LibRaw reports through return codes, callbacks and (inside) exceptions:
// this opens a decoder on the bytes with its messages silenced, or fails.
std::unique_ptr<LibRaw> Open(ByteView file) {
  if (!file.data || file.size == 0) return nullptr;
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_memerror_handler(QuietMemory, nullptr);
  raw->set_dataerror_handler(QuietData, nullptr);
  try {
    if (raw->open_buffer(const_cast<uint8_t*>(file.data), file.size) != LIBRAW_SUCCESS)
      return nullptr;
  } catch (...) {
    return nullptr;
  }
  return raw;
}

class CameraRawReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override { return Open(file) ? 1 : 0; }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    if (params.FrameIndex != 0) return false;
    std::unique_ptr<LibRaw> raw = Open(file);
    if (!raw) return false;
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (!FrameFits(sizes.width, sizes.height, maxPixels) ||
        !FrameFits(sizes.raw_width, sizes.raw_height, maxPixels))
      return false;
    // Processing shrinks the sizes for half-size output: keep the full ones.
    const int fullWidth = sizes.width, fullHeight = sizes.height;
    libraw_output_params_t& options = raw->imgdata.params;
    options.half_size = params.RawHalfSize ? 1 : 0;
    options.output_bps = 8;
    options.user_flip = 0;  // frames are delivered as stored
    options.use_camera_wb = 1;
    std::unique_ptr<libraw_processed_image_t, ImageDeleter> image;
    try {
      if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return false;
      int error = 0;
      image.reset(raw->dcraw_make_mem_image(&error));
      if (!image || error != LIBRAW_SUCCESS) return false;
    } catch (...) {
      return false;
    }
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 1 && image->colors != 3))
      return false;
    const int width = image->width, height = image->height;
    if (static_cast<uint64_t>(width) * height * image->colors > image->data_size) return false;
    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = image->data + static_cast<size_t>(y) * width * image->colors;
      for (int x = 0; x < width; ++x, src += image->colors) {
        if (image->colors == 3)
          formats::PutBgr(bitmap, x, y, src[2], src[1], src[0]);
        else
          formats::PutBgr(bitmap, x, y, src[0], src[0], src[0]);
      }
    }
    params.SourceWidth = fullWidth;
    params.SourceHeight = fullHeight;
    params.SizeHintWidth = width;
    params.SizeHintHeight = height;
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeCameraRawReader() { return std::make_unique<CameraRawReader>(); }

}  // namespace pictavo
