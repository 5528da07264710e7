/*
 * Copies a Bitmap into a QImage row by row. 8-bit grey without alpha stays grey; everything else
 * goes through 24-bit RGB with its alpha flattened.
 */
#include "imagelist/widgets/bitmap_image.h"

#include <cstring>

#include "imaging/bitmap.h"

namespace pictavo {

QImage BitmapToImage(Bitmap& bitmap) {
  if (bitmap.IsEmpty()) return {};
  if (bitmap.GetPixelFormat() == PixelFormat::pf8g && !bitmap.HasAlpha()) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    for (int y = 0; y < bitmap.Height(); ++y)
      std::memcpy(image.scanLine(y), bitmap.Row(y), static_cast<size_t>(bitmap.Width()));
    return image;
  }
  if (!bitmap.SetPixelFormat(PixelFormat::pf24RGB)) return {};
  bitmap.FlattenAlpha(true, 0xFFFFFF);
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  if (image.isNull()) return {};
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  // The bytes are copied as they are, so the bitmap's 24-bit rows must already be in the byte
  // order of Format_BGR888.
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(image.scanLine(y), bitmap.Row(y), rowBytes);
  return image;
}

}  // namespace pictavo
