// PNG data embedded in other formats, through libpng's simplified interface.

#include "imaging/readers/formats_png.h"

#include <png.h>

#include <vector>

#include "imaging/readers/formats_support.h"

namespace pictavo::formats {

bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap, uint64_t maxPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  struct Finish {
    png_image* image;
    ~Finish() { png_image_free(image); }
  } finish{&image};
  if (!FrameFits(image.width, image.height, maxPixels) || image.width > INT32_MAX ||
      image.height > INT32_MAX)
    return false;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  if (!bitmap.Allocate(w, h, PixelFormat::pf24RGB)) return false;
  auto alpha = formats::MakeAlphaPlane(bitmap);
  if (!alpha) return false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = pixels.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, src += 4) {
      formats::PutBgr(bitmap, x, y, src[0], src[1], src[2]);
      alpha->Row(y)[x] = src[3];
    }
  }
  formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
  return true;
}

}  // namespace pictavo::formats
