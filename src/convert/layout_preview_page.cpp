/*
 * Paints the preview page from a layout and the cache of decoded pictures, skipping each cell
 * whose picture is not ready.
 */
#include "convert/layout_preview_page.h"

#include <cstring>

namespace pictavo {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

void DrawPreviewPage(const PreviewLayout& layout, const PreviewImageCache& cache, Bitmap& page) {
  // When the layout has no size or allocation fails, nothing is painted.
  if (layout.BitmapWidth <= 0 || layout.BitmapHeight <= 0 ||
      !page.Allocate(layout.BitmapWidth, layout.BitmapHeight, PixelFormat::pf24RGB))
    return;
  // Setting every byte of each row to 0xFF makes it white in 24-bit RGB.
  for (int y = 0; y < page.Height(); ++y) std::memset(page.Row(y), 0xFF, page.RowLength());

  for (const auto& row : layout.Cells) {
    for (const auto& cell : row) {
      if (cell.ImageIndex < 0 || cell.ImageIndex >= static_cast<int>(cache.Size())) continue;
      if (cell.DrawWidth <= 0 || cell.DrawHeight <= 0) continue;
      const CachedImage& cached = cache.At(cell.ImageIndex);
      if (cached.Pending || !cached.Image || cached.Image->IsEmpty()) continue;
      // Scaled from the smallest reduction that still has the pixels needed.
      const bool quarter = cell.Angle == 90 || cell.Angle == 270;
      // The cached picture is unturned, so a quarter turn asks for the draw sides swapped.
      const Bitmap& picture = PictureForSize(cached, quarter ? cell.DrawHeight : cell.DrawWidth,
                                             quarter ? cell.DrawWidth : cell.DrawHeight);
      const Bitmap* source = &picture;
      Bitmap turned;
      if (cell.Angle != 0) {
        turned.Assign(picture);
        turned.Rotate(cell.Angle, kWhite);
        // A turn that leaves the copy empty skips the cell.
        if (turned.IsEmpty()) continue;
        source = &turned;
      }
      const Rect dest{cell.DrawX, cell.DrawY, cell.DrawX + cell.DrawWidth,
                      cell.DrawY + cell.DrawHeight};
      // The whole source is stretched into the draw rectangle, whose right and bottom edges are
      // its left plus width and its top plus height.
      source->StretchInto(page, dest, Rect{0, 0, source->Width(), source->Height()},
                          ResampleFilter::rfLanczos3);
    }
  }
}

}  // namespace pictavo
