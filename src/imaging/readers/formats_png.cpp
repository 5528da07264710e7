// PNG data embedded in other formats goes through the PNG reader itself, so
// that libpng is wrapped in one place.

#include "imaging/readers/formats_png.h"

#include "imaging/readers/format_reader.h"

namespace pictavo::formats {

bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap, uint64_t maxPixels) {
  static const std::unique_ptr<FormatReader> reader = MakePngReader();
  ImageParams params;
  return reader->Read({data, size}, bitmap, params, maxPixels);
}

}  // namespace pictavo::formats
